#include "tabs/FrameOlap.h"

TOlapFrame::TOlapFrame(QWidget *parent) : QWidget(parent) {}
