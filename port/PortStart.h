#pragma once
// The start and end of the windowing port: StartWindowingPort registers the
// port's graphic formats with the picture (the JPEG image for "jpeg" and
// "jpg") and the form definitions with their binders (port/FormDefinitions.h);
// it runs after the class library's start (platform/vcl/VclStart.h) in the
// program's ordered start-up, never from a static initialiser, and test
// programs of the port call it in their main. EndWindowingPort removes the
// graphic formats; the class library's end frees the form loaders.

void StartWindowingPort();
void EndWindowingPort();
