#include "settings_store.h"

#include <QSettings>

#include "core/stored_values.h"

namespace tempalor::app {
namespace {

QString KeyOf(const Setting& setting) {
  return QLatin1String(setting.section) + QLatin1Char('/') + QLatin1String(setting.key);
}

}  // namespace

SettingsStore::SettingsStore(const QString& application_name)
    : settings_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            QStringLiteral("morvane"), application_name)) {}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::ReadText(const Setting& setting) const {
  return settings_->value(KeyOf(setting)).toString();
}

std::int32_t SettingsStore::ReadInt(const Setting& setting) const {
  const QVariant value = settings_->value(KeyOf(setting));
  if (!value.isValid()) return setting.fallback;
  // The store holds text; whatever is not a 32-bit number there reads as the default.
  return ParseStoredInt(value.toString().toStdString(), setting.fallback);
}

void SettingsStore::WriteText(const Setting& setting, const QString& text) {
  // An empty text is stored as an empty value, not removed; a null QString would not be.
  settings_->setValue(KeyOf(setting), text.isNull() ? QStringLiteral("") : text);
}

void SettingsStore::WriteInt(const Setting& setting, std::int32_t value) {
  settings_->setValue(KeyOf(setting), static_cast<int>(value));
}

void SettingsStore::Sync() {
  settings_->sync();
}

}  // namespace tempalor::app
