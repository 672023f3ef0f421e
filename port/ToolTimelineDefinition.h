#pragma once
// The form definition of the "Timeline" tool window (interface file
// "ToolTimeline"): the tree on the left with the splitter beside it, the
// panel that holds the view on the right, the top panel with the zoom,
// insert, delete and reset buttons (the ruler joins it in code), and the
// bottom panel with the caption label (the bar joins it in code). The
// popup menu and its nine items are made in code. The buttons' and the
// menu's images and the tree's are the main window's menu images, read
// while loading.

#include "port/FormDefinitions.h"
#include "ui/ToolTimeline.h"

class TTimelineToolFormLoader : public TFormDefinition<TTimelineToolForm> {
public:
  TTimelineToolFormLoader();

protected:
  void SetProperties(TTimelineToolForm& Form) override;
  void SetReferences(TTimelineToolForm& Form) override;
};
