#pragma once
// Installs the text and XML import wizards as the table wizards of the
// text-file and XML-file connections, so that their Add buttons work.
void RegisterTableWizards();
