// What a file dialog offers in its folder, as a user sees it: the enabled names of its list view,
// sorted.
#pragma once

#include <QAbstractItemView>
#include <QFileDialog>
#include <QStringList>

namespace qv::test {

inline QStringList offeredNames(QFileDialog& dialog)
{
    auto* view = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
    if (!view) return {};
    QStringList names;
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row) {
        const QModelIndex index = view->model()->index(row, 0, root);
        if (view->model()->flags(index) & Qt::ItemIsEnabled) names << index.data().toString();
    }
    names.sort();
    return names;
}

}  // namespace qv::test
