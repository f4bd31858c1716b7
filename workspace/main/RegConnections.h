#pragma once
// The fixed registration lists of the program: the connection classes, in
// the order the define-connection dialog offers them, and the tab classes a
// connection file re-creates by name.

// Registers every connection class built into the program. Runs its list
// once per process: registering a class again would list it twice.
void RegisterConnectionClasses();

// Registers the six tab classes for reading connection files.
void RegisterTabClasses();
