#pragma once

// Something that menu commands and accelerators are routed to. The main frame offers
// each command to the active view, then its document, then the application; the first
// target that handles it carries it out. A command no target handles does nothing, and
// its menu item is shown disabled.
class CCmdTarget {
 public:
  virtual ~CCmdTarget() = default;

  // With execute true, carries out the command and returns true when this target handles
  // it; with execute false, only tells whether it would.
  virtual bool OnCmdMsg(int command, bool execute) = 0;
};
