#pragma once

// The Qt side of the two lists: the model of their rows, the delegate that
// draws a row and the list view with the manners the controls need, and
// the lists' colours (the drive box takes them too). Internal to the form
// layer.

#include "forms/FileCtrl.h"

#include <QAbstractListModel>
#include <QListView>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <functional>
#include <vector>

namespace forms {

// The rows of a list: a name each and, for the directory list, a depth and
// a row kind. Set all at once; the view lays out only what it shows, so
// 100,000 rows cost one string list.
class NamesModel : public QAbstractListModel {
public:
    enum Roles { DepthRole = Qt::UserRole + 1, KindRole };
    using QAbstractListModel::QAbstractListModel;

    void SetNames(QStringList names, std::vector<int> depth = {}, std::vector<int> kind = {});
    // Moves a list without depths to `names` by taking out the rows that
    // are not among them and putting in those that are new, so that the
    // view keeps its selection, its current row and its scroll position on
    // the rows that stay. Both lists are in the same order.
    void Follow(const QStringList& names);
    const QStringList& Names() const { return names_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QStringList names_;
    std::vector<int> depth_;
    std::vector<int> kind_;
};

// Draws a row: black with lime text, the selected row in the system's
// highlight colours, a dotted focus rectangle on the current row while the
// list has the focus; with depth and kind, a folder picture indented by the
// depth before the name.
class RowDelegate : public QStyledItemDelegate {
public:
    RowDelegate(int rowHeight, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static constexpr int IndentPerLevel = 8;

private:
    int rowHeight_;
    mutable QPixmap folders_[3]; // by row kind, made on first use
};

// A list view with the manners the file controls need: at most one
// row selected, and the selected row is the current row; a left click or
// a drag selects the row under the mouse, other buttons select nothing,
// a click below the last row changes nothing; Left and Right move like Up
// and Down; typed characters go to the control's type-ahead instead of
// Qt's keyboard search. A context-menu request on the rows (they live in
// the viewport) is left unhandled, so it goes on to the list itself, where
// the control's filter opens its PopupMenu.
class NameListView : public QListView {
public:
    explicit NameListView(int rowHeight);

    // Selects the row, makes it current and scrolls it into view; a row
    // where no entry stands clears the selection.
    void SelectRow(int row);
    int SelectedRow() const;
    // Scrolls by the rows an entry moved from `from` to `to` (rows came or
    // went above it), so that it stays where it stood on screen.
    void KeepInPlace(int from, int to);

    // Run after a click, a drag or a navigation key (the selection may
    // have changed).
    std::function<void()> onGesture;
    // A double click with the left button, after its press selected the
    // row under the mouse (the double click itself notifies nothing).
    std::function<void()> onDoubleClick;
    // A key the control handles itself before anything else; returns true
    // when it took the key.
    std::function<bool(QKeyEvent*)> onKey;
    // The type-ahead the list feeds, and what it does with each action.
    TypeAhead* typeAhead = nullptr;
    std::function<void(TypeAhead::Action)> onTypeAhead;
    // Every show of the widget (the control acts on the first).
    std::function<void()> onShown;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyboardSearch(const QString&) override {}
    void showEvent(QShowEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
};

// Gives a widget the lists' colours: black ground, lime text, the system's
// highlight colours for the selected row, and the default font.
void UseListColours(QWidget* widget);

} // namespace forms
