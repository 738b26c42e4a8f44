// The settings store on Linux: one INI file per application name, through QSettings.
#pragma once

#include <QString>
#include <QVariant>
#include <memory>
#include <utility>
#include <vector>

#include "core/settings_store.h"

class QSettings;

namespace tempalor::app {

// $XDG_CONFIG_HOME/morvane/<name>.conf, where QSettings keeps the user's native settings.
QString UserSettingsFile(const QString& application_name);

// Only a regular file (or a link to one) or a missing one is used: anything else there, a
// pipe, a folder or a device, gives the defaults and takes no writes, so that nothing can
// block on opening it.
class QtSettingsStore final : public SettingsStore {
 public:
  explicit QtSettingsStore(QString file);
  ~QtSettingsStore() override;
  QtSettingsStore(const QtSettingsStore&) = delete;
  QtSettingsStore& operator=(const QtSettingsStore&) = delete;

  std::string ReadText(std::string_view group, std::string_view key) override;
  std::int32_t ReadInt(std::string_view group, std::string_view key,
                       std::int32_t fallback) override;
  void WriteText(std::string_view group, std::string_view key, std::string_view text) override;
  void WriteInt(std::string_view group, std::string_view key, std::int32_t value) override;
  // The writes reach the file here, on top of what it holds by then.
  void Sync() override;

 private:
  QVariant Read(std::string_view group, std::string_view key);

  QString file_;
  std::unique_ptr<QSettings> reader_;
  bool looked_ = false;
  std::vector<std::pair<QString, QVariant>> writes_;
};

}  // namespace tempalor::app
