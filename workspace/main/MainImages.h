#pragma once
// The pictures of the main window: the list images (connection kinds, tree
// nodes) and the action images (tool bar, menus, tab pages), drawn by the
// program itself so nothing depends on an icon theme.

#include <QIcon>

#include "main/MainActions.h"

namespace MainImages {
// An image of the list image list (TListImage).
QIcon ListImage(int index);
// An image of the action image list by index; tab classes answer these
// indices from GetImageIndex. An unknown index gives an empty icon.
QIcon ActionImage(int index);
// The program's own icon: its windows, the splash window and the about box.
QIcon Application();
// The picture of an action; empty for actions without one.
QIcon ForAction(TActionId id);
} // namespace MainImages
