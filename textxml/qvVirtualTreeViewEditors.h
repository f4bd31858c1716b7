#pragma once
// Cell editing with a control the owning form already has (a combo box, a line
// edit) instead of the view's own editor.
//
// TVirtualEditor is the edit link of one cell edit: it places the hosted
// control over the cell, shows and hides it, and never reads or writes the
// cell's value: the owning form fills the control before the edit and reads
// it back when the edit ends. TVirtualTreeEditing is the view's side: an item
// delegate that asks the owner for a link when an edit starts (OnCreateEditor),
// tells it when an edit ends with its value kept (OnEdited), and hides the
// hosted control at the end of every edit instead of deleting it, so the next
// edit reuses it. Enter, Tab and moving the focus away end an edit keeping
// its value (Enter then reaches the window, so a dialog's default button
// answers it); Escape drops it.
//
// Pattern of use by an owning form:
//  1. Create the control hidden inside the view (parent: the view's viewport).
//  2. In OnCreateEditor for an editable cell: fill the control from the cell
//     and answer a link whose FEditor is the control (nullptr: no editor).
//  3. In OnEdited: read the control and store the value in the row.
//  4. When the form goes away, CancelEditNode() first: closing a window with an
//     open edit moves the focus away, which would end the edit with OnEdited
//     while the form is half destroyed.

#include <QPointer>
#include <QRect>
#include <QStyledItemDelegate>
#include <functional>
#include <memory>

class QAbstractItemView;
class QEvent;

class TVirtualEditor {
public:
    // The hosted control; set by the creator right after construction. Not
    // owned: the link never frees it.
    QPointer<QWidget> FEditor;
    // The view being edited and the edited column, set by PrepareEdit.
    QPointer<QAbstractItemView> FTree;
    int FColumn = -1;

    // Shows the control and gives it the focus when it can take it.
    bool BeginEdit();
    // Both hide the control; its content stays for the owner to read.
    bool CancelEdit();
    bool EndEdit();
    // Keeps the view and the column and makes the view's viewport the
    // control's parent.
    bool PrepareEdit(QAbstractItemView *tree, const QModelIndex &node, int column);
    QRect GetBounds() const;
    // Hands an event to the hosted control.
    bool ProcessMessage(QEvent *message);
    // Places the control on r, with its right edge moved to the right edge
    // of column FColumn less the height of r and 8 more pixels; left, top and
    // bottom stay those of r.
    void SetBounds(const QRect &r);
};

// The link is shared like the reference-counted interface it stands for: the
// delegate holds it while the edit lasts and lets it go at the end.
using IVTEditLink = std::shared_ptr<TVirtualEditor>;

class TVirtualTreeEditing : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Becomes tree's item delegate.
    explicit TVirtualTreeEditing(QAbstractItemView *tree);
    ~TVirtualTreeEditing() override;

    // The owner's events. An exception escaping one is shown in the
    // program's error box and goes no further.
    std::function<IVTEditLink(const QModelIndex &index)> OnCreateEditor;
    std::function<void(const QModelIndex &index)> OnEdited;

    bool IsEditing() const { return bool(FLink); }
    // The index being edited; invalid when none.
    QModelIndex EditIndex() const { return FIndex; }
    // End the edit in progress keeping its value (OnEdited runs), or drop it.
    void EndEditNode();
    void CancelEditNode();

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void destroyEditor(QWidget *editor, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    QAbstractItemView *FTree;
    // The current edit: Qt's delegate interface is const, the edit state is not.
    mutable IVTEditLink FLink;
    mutable QPersistentModelIndex FIndex;
    mutable bool FCommitted = false;
};
