#include "qt_settings_store.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "core/stored_values.h"

namespace tempalor::app {
namespace {

QString KeyOf(std::string_view group, std::string_view key) {
  return QString::fromUtf8(group.data(), static_cast<qsizetype>(group.size())) + QLatin1Char('/') +
         QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

// Looked at afresh each time: the status is read without opening anything.
bool UsableAsStore(const QString& file) {
  const QFileInfo info(file);
  return !info.exists() || info.isFile();
}

}  // namespace

QString UserSettingsFile(const QString& application_name) {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/morvane/") + application_name + QStringLiteral(".conf");
}

QtSettingsStore::QtSettingsStore(QString file) : file_(std::move(file)) {}

QtSettingsStore::~QtSettingsStore() = default;

QVariant QtSettingsStore::Read(std::string_view group, std::string_view key) {
  if (!looked_) {
    looked_ = true;
    // QSettings reads the whole file when it is made.
    if (UsableAsStore(file_)) reader_ = std::make_unique<QSettings>(file_, QSettings::IniFormat);
  }
  return reader_ ? reader_->value(KeyOf(group, key)) : QVariant();
}

std::string QtSettingsStore::ReadText(std::string_view group, std::string_view key) {
  return Read(group, key).toString().toStdString();
}

std::int32_t QtSettingsStore::ReadInt(std::string_view group, std::string_view key,
                                      std::int32_t fallback) {
  const QVariant value = Read(group, key);
  if (!value.isValid()) return fallback;
  // The file holds text; whatever is not a 32-bit number there reads as the fallback.
  return ParseStoredInt(value.toString().toStdString(), fallback);
}

void QtSettingsStore::WriteText(std::string_view group, std::string_view key,
                                std::string_view text) {
  // Never a null QString: that would remove the value instead of storing an empty one.
  const QString value = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  writes_.emplace_back(KeyOf(group, key), value.isNull() ? QStringLiteral("") : value);
}

void QtSettingsStore::WriteInt(std::string_view group, std::string_view key, std::int32_t value) {
  writes_.emplace_back(KeyOf(group, key), static_cast<int>(value));
}

void QtSettingsStore::Sync() {
  reader_.reset();
  looked_ = false;
  const auto writes = std::exchange(writes_, {});
  // The window may have been open for hours: what lies at the path now decides.
  if (writes.empty() || !UsableAsStore(file_)) return;
  QSettings writer(file_, QSettings::IniFormat);
  for (const auto& [key, value] : writes) writer.setValue(key, value);
  writer.sync();
}

}  // namespace tempalor::app
