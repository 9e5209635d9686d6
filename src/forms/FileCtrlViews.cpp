#include "forms/FileCtrlViews.h"

#include "common/FileNames.h"
#include "forms/FileCtrlPictures.h"
#include "forms/StdCtrls.h"

#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

namespace forms {

void NamesModel::SetNames(QStringList names, std::vector<int> depth, std::vector<int> kind) {
    beginResetModel();
    names_ = std::move(names);
    depth_ = std::move(depth);
    kind_ = std::move(kind);
    endResetModel();
}

void NamesModel::Follow(const QStringList& names) {
    QHash<QString, int> wanted;
    for (const QString& n : names) {
        ++wanted[n];
    }
    // Out: the rows whose name is not wanted, or wanted fewer times (a name
    // two patterns matched), in runs from the end.
    std::vector<bool> keep(static_cast<std::size_t>(names_.size()));
    QHash<QString, int> seen;
    for (qsizetype i = 0; i < names_.size(); ++i) {
        keep[static_cast<std::size_t>(i)] = ++seen[names_[i]] <= wanted.value(names_[i]);
    }
    for (auto i = static_cast<int>(names_.size()) - 1; i >= 0;) {
        if (keep[static_cast<std::size_t>(i)]) {
            --i;
            continue;
        }
        const int last = i;
        while (i >= 0 && !keep[static_cast<std::size_t>(i)]) {
            --i;
        }
        beginRemoveRows({}, i + 1, last);
        names_.remove(i + 1, last - i);
        endRemoveRows();
    }
    // In: the new names, in runs, where they stand among those kept.
    qsizetype row = 0;
    for (qsizetype j = 0; j < names.size();) {
        if (row < names_.size() && names_[row] == names[j]) {
            ++row;
            ++j;
            continue;
        }
        const qsizetype from = j;
        while (j < names.size() && !(row < names_.size() && names_[row] == names[j])) {
            ++j;
        }
        beginInsertRows({}, static_cast<int>(row), static_cast<int>(row + j - from - 1));
        for (qsizetype k = from; k < j; ++k) {
            names_.insert(row++, names[k]);
        }
        endInsertRows();
    }
    if (names_ != names) {
        // The kept rows were not in the new order after all.
        SetNames(names);
    }
}

int NamesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(names_.size());
}

QVariant NamesModel::data(const QModelIndex& index, int role) const {
    const auto row = static_cast<std::size_t>(index.row());
    if (!index.isValid() || row >= static_cast<std::size_t>(names_.size())) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        // A name's bytes that are not UTF-8 show as replacement characters.
        return file_names::DisplayFileName(names_[index.row()]);
    case DepthRole:
        return row < depth_.size() ? QVariant(depth_[row]) : QVariant();
    case KindRole:
        return row < kind_.size() ? QVariant(kind_[row]) : QVariant();
    default:
        return {};
    }
}

RowDelegate::RowDelegate(int rowHeight, QObject* parent)
    : QStyledItemDelegate(parent), rowHeight_(rowHeight) {}

void RowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& pal = option.palette;
    p->save();
    p->fillRect(option.rect, selected ? pal.color(QPalette::Active, QPalette::Highlight) : clBlack);
    int x = option.rect.left() + 2;
    const QVariant depth = index.data(NamesModel::DepthRole);
    if (depth.isValid()) {
        x += depth.toInt() * IndentPerLevel;
        const int kind = std::clamp(index.data(NamesModel::KindRole).toInt(), 0, 2);
        if (folders_[kind].isNull()) {
            folders_[kind] = FolderPicture(static_cast<TDirectoryListBox::RowKind>(kind));
        }
        const QPixmap& picture = folders_[kind];
        const int y = option.rect.top() + (option.rect.height() - picture.height()) / 2;
        p->drawPixmap(x, y, picture);
        x += picture.width() + 3;
    }
    p->setFont(option.font);
    p->setPen(selected ? pal.color(QPalette::Active, QPalette::HighlightedText) : clLime);
    const QRect text(x, option.rect.top(), option.rect.right() - x, option.rect.height());
    // Single line: a newline in a name shows as a blank; long names are cut
    // at the edge, not elided.
    p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                index.data(Qt::DisplayRole).toString());
    if (option.state & QStyle::State_HasFocus) {
        QPen pen(selected ? pal.color(QPalette::Active, QPalette::HighlightedText) : clLime);
        pen.setStyle(Qt::DotLine);
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        p->drawRect(option.rect.adjusted(0, 0, -1, -1));
    }
    p->restore();
}

QSize RowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // The view widens every row to its own width; a row never asks for
    // more, so long names are cut at the edge instead of scrolling sideways.
    return QSize(1, rowHeight_);
}

NameListView::NameListView(int rowHeight) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setItemDelegate(new RowDelegate(rowHeight, this));
    setFocusPolicy(Qt::StrongFocus);
    UseListColours(this);
}

void NameListView::SelectRow(int row) {
    if (row >= 0 && model() && row < model()->rowCount()) {
        const QModelIndex index = model()->index(row, 0);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        scrollTo(index);
    } else {
        selectionModel()->clear();
    }
}

void NameListView::KeepInPlace(int from, int to) {
    if (from < 0 || to < 0 || from == to) {
        return;
    }
    // The scroll bar's range follows the rows only once the view has laid
    // them out; before that the new value would be cut to the old range.
    executeDelayedItemsLayout();
    // One step of the bar is one row (ScrollPerItem).
    verticalScrollBar()->setValue(verticalScrollBar()->value() + (to - from));
}

int NameListView::SelectedRow() const {
    if (!selectionModel()) {
        return -1;
    }
    const QItemSelection selection = selectionModel()->selection();
    return selection.isEmpty() ? -1 : selection.first().top();
}

QItemSelectionModel::SelectionFlags NameListView::selectionCommand(const QModelIndex& index,
                                                                   const QEvent*) const {
    // No modifier toggles or extends: whatever moves the current row
    // selects it, and nothing clears the selection except code.
    return index.isValid() ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::NoUpdate;
}

void NameListView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
    if (onGesture) {
        onGesture();
    }
}

void NameListView::mouseMoveEvent(QMouseEvent* event) {
    QListView::mouseMoveEvent(event);
    if ((event->buttons() & Qt::LeftButton) && onGesture) {
        onGesture();
    }
}

void NameListView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    // The second press of a double click is a press like the first one;
    // when the window system did not send it on its own, the row under the
    // mouse is selected here, but the double click notifies no change.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && index.row() != SelectedRow()) {
        SelectRow(index.row());
    }
    event->accept();
    if (onDoubleClick) {
        onDoubleClick();
    }
}

void NameListView::keyPressEvent(QKeyEvent* event) {
    if (onKey && onKey(event)) {
        event->accept();
        return;
    }
    if (typeAhead) {
        const TypeAhead::Action action =
            typeAhead->Key(event->key(), event->text(), event->modifiers());
        if (action != TypeAhead::None) {
            event->accept();
            if (onTypeAhead) {
                onTypeAhead(action);
            }
            return;
        }
    }
    int key = event->key();
    switch (key) {
    case Qt::Key_Left:
        key = Qt::Key_Up;
        break;
    case Qt::Key_Right:
        key = Qt::Key_Down;
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        break;
    default:
        QListView::keyPressEvent(event);
        return;
    }
    // Modifiers would make Qt move the current row without selecting it.
    QKeyEvent plain(event->type(), key, Qt::NoModifier, QString(), event->isAutoRepeat(),
                    static_cast<ushort>(event->count()));
    QListView::keyPressEvent(&plain);
    event->accept();
    if (onGesture) {
        onGesture();
    }
}

void NameListView::showEvent(QShowEvent* event) {
    QListView::showEvent(event);
    if (onShown) {
        onShown();
    }
}

void UseListColours(QWidget* widget) {
    QPalette pal = widget->palette();
    const QPalette system = QApplication::palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (auto role : {QPalette::Base, QPalette::Window, QPalette::Button}) {
            pal.setColor(group, role, clBlack);
        }
        for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
            pal.setColor(group, role, clLime);
        }
        pal.setColor(group, QPalette::Highlight,
                     system.color(QPalette::Active, QPalette::Highlight));
        pal.setColor(group, QPalette::HighlightedText,
                     system.color(QPalette::Active, QPalette::HighlightedText));
    }
    widget->setPalette(pal);
    widget->setFont(DefaultFont());
}

} // namespace forms
