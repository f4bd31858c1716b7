#pragma once
// The arithmetic of a step wizard's page control, apart from any widget.
// The sheets are given as their enabled flags, in page order; a step is an
// enabled sheet. Positions handed to and from here are 0-based sheet
// indexes; the hooks of TWizardForm get them 1-based.

#include <vector>

namespace WizardSteps {
// The 1-based step of the active sheet: the enabled sheets counted in page
// order up to and including it. An active sheet that is not enabled counts
// as the last step (the number of enabled sheets).
int Step(const std::vector<bool> &enabled, int active);
// The number of enabled sheets.
int StepCount(const std::vector<bool> &enabled);
// The first enabled sheet after active; -1 when none.
int NextSheet(const std::vector<bool> &enabled, int active);
// The nearest enabled sheet before active; -1 when none.
int PreviousSheet(const std::vector<bool> &enabled, int active);
} // namespace WizardSteps
