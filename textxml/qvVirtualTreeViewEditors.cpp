#include "qvVirtualTreeViewEditors.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableView>
#include <QTreeView>

#include "Exceptions.h"

namespace {

// Right edge (one past the last pixel) of a column in viewport coordinates,
// from the view's header; views without one use the cell's own rectangle.
int columnRight(QAbstractItemView *view, int column, const QModelIndex &node)
{
    QHeaderView *header = nullptr;
    if (auto *tree = qobject_cast<QTreeView *>(view))
        header = tree->header();
    else if (auto *table = qobject_cast<QTableView *>(view))
        header = table->horizontalHeader();
    if (header) return header->sectionViewportPosition(column) + header->sectionSize(column);
    const QRect cell = view->visualRect(node.sibling(node.row(), column));
    return cell.x() + cell.width();
}

} // namespace

bool TVirtualEditor::BeginEdit()
{
    if (FEditor) {
        FEditor->show();
        if (FEditor->isEnabled() && FEditor->focusPolicy() != Qt::NoFocus) FEditor->setFocus();
    }
    return true;
}

bool TVirtualEditor::CancelEdit()
{
    if (FEditor) FEditor->hide();
    return true;
}

bool TVirtualEditor::EndEdit()
{
    if (FEditor) FEditor->hide();
    return true;
}

bool TVirtualEditor::PrepareEdit(QAbstractItemView *tree, const QModelIndex &node, int column)
{
    FTree = tree;
    FColumn = column;
    if (FEditor && tree && FEditor->parentWidget() != tree->viewport()) {
        const bool visible = FEditor->isVisible();
        FEditor->setParent(tree->viewport());
        FEditor->setVisible(visible);
    }
    return true;
}

QRect TVirtualEditor::GetBounds() const { return FEditor ? FEditor->geometry() : QRect(); }

bool TVirtualEditor::ProcessMessage(QEvent *message)
{
    if (FEditor) QCoreApplication::sendEvent(FEditor, message);
    return true;
}

void TVirtualEditor::SetBounds(const QRect &r)
{
    if (!FEditor) return;
    int right = r.x() + r.width();
    if (FTree && FColumn >= 0) {
        const QModelIndex node = FTree->model() ? FTree->model()->index(0, FColumn, FTree->rootIndex()) : QModelIndex();
        right = columnRight(FTree, FColumn, node) - r.height() - 8;
    }
    // A column narrower than the gap leaves the control no width, not a negative one.
    FEditor->setGeometry(r.x(), r.y(), qMax(0, right - r.x()), r.height());
}

TVirtualTreeEditing::TVirtualTreeEditing(QAbstractItemView *tree) : QStyledItemDelegate(tree), FTree(tree)
{
    tree->setItemDelegate(this);
}

TVirtualTreeEditing::~TVirtualTreeEditing() = default;

QWidget *TVirtualTreeEditing::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                           const QModelIndex &index) const
{
    IVTEditLink link;
    if (OnCreateEditor) guarded([&] { link = OnCreateEditor(index); });
    if (!link || !link->FEditor) return nullptr;
    if (FLink && FLink != link) FLink->CancelEdit();
    FLink = link;
    FIndex = index;
    FCommitted = false;
    link->PrepareEdit(FTree, index, index.column());
    // The view shows the control and gives it the focus itself (BeginEdit's
    // work) once it has taken the control on; focusing it earlier would move
    // the focus out of the view before the edit exists.
    return link->FEditor;
}

void TVirtualTreeEditing::destroyEditor(QWidget *editor, const QModelIndex &) const
{
    // The view is done with the control: hide it and let the link go; the
    // control belongs to the owning form and is reused by the next edit.
    if (FLink && FLink->FEditor == editor) {
        const IVTEditLink link = std::move(FLink);
        FLink.reset();
        FIndex = QPersistentModelIndex();
        if (FCommitted)
            link->EndEdit();
        else
            link->CancelEdit();
        return;
    }
    if (editor) editor->hide();
}

void TVirtualTreeEditing::setEditorData(QWidget *, const QModelIndex &) const
{
    // The owner filled the control in OnCreateEditor; the view calls this
    // again when the cell's data changes, which must not overwrite typing.
}

void TVirtualTreeEditing::setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const
{
    if (!FLink || FLink->FEditor != editor) return;
    FCommitted = true;
    if (OnEdited) guarded([&] { OnEdited(index); });
}

void TVirtualTreeEditing::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                               const QModelIndex &) const
{
    if (FLink && FLink->FEditor == editor) FLink->SetBounds(option.rect);
}

bool TVirtualTreeEditing::eventFilter(QObject *object, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && FLink && object == FLink->FEditor) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter ends the edit keeping the value, then goes on as an
            // ordinary key: a dialog's default button still answers it.
            EndEditNode();
            return false;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

void TVirtualTreeEditing::EndEditNode()
{
    if (!FLink || !FLink->FEditor) return;
    QWidget *editor = FLink->FEditor;
    emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TVirtualTreeEditing::CancelEditNode()
{
    if (!FLink || !FLink->FEditor) return;
    emit closeEditor(FLink->FEditor, QAbstractItemDelegate::RevertModelCache);
}
