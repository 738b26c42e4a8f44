// The entries of the file list: exact path bytes, kept in the list's order.
#pragma once

#include <QAbstractListModel>

#include "core/entry_list.h"

namespace tempalor::ui {

class FileListModel final : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit FileListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  // Replaces every entry at once, in the order given.
  void ReplaceEntries(EntryList entries);

  const EntryList& Entries() const { return entries_; }

 private:
  EntryList entries_;
};

}  // namespace tempalor::ui
