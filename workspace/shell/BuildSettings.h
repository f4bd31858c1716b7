#pragma once
// Addresses fixed when the program is built (CMake cache variables
// VDX_PRODUCT_PAGE_URL and VDX_CONTACT_MAIL).

#include <QString>
#include <QUrl>

namespace BuildSettings {
// The product page the version check reads and the about box links to;
// empty when the build names none.
QUrl ProductPage();
// The maker's contact mail address; empty when the build names none.
QString ContactMail();
} // namespace BuildSettings
