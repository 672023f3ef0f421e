#pragma once
// The start and end of the class library. StartClassLibrary creates its
// registries (classes with their published members and message handlers,
// components without owner), registers the class library's own classes and
// installs the framework's system colours (SetSystemColorSource,
// platform/graphics/Graphics.h); it is the first step of the program's ordered start-up, and test programs
// that use the class library call it in their main. EndClassLibrary frees
// what the class library made (the registries, the clipboard object); the
// start-up adds it as a module finalisation. The windows go earlier:
// EndClassLibraryWindows frees the application object with its forms, which
// the start-up installs as the program end's first step, while the modules
// the forms use still live. Nothing here runs from a static initialiser.

#include "Cocoa/OVBase.h"

// Once; later calls do nothing until EndClassLibrary.
void StartClassLibrary();
void EndClassLibrary();
// The caret manager, then the application object and its forms; again
// (from EndClassLibrary) it does nothing.
void EndClassLibraryWindows();

// The class library's module-handle variable: the start-up copies the
// main-module handle into it (general/OrvaneWinApi's initialisation), nil
// after a normal start (the main-module handle is set only when the
// application is created with a bundle identifier).
OVHandle GetHInstance();
void SetHInstance(OVHandle Value);
