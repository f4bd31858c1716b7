#pragma once
// An editor's text printed in colour on white through the editor's own page
// formatting (SCI_FORMATRANGE) onto a printer's page canvas, inside the
// paper less the page margins, continued on new pages until all of it is
// printed. Lines are wrapped at words.

class QsciScintillaBase;
class TqvPrinter;

// Answers the pixel y below the last printed line on the printer's current
// page (the top margin for an empty text). A document must be in progress.
int PrintEditorText(TqvPrinter &printer, QsciScintillaBase &editor);
