#pragma once
// The developer tools menu: tools list their categories and actions for it by registering bindings
// for the type TToolsMenu, and the desktop's menu strip holds it as the item "ToolsMenu", whose bound
// object the exposers list again when a tool's menu changes.
namespace qoz::bindings {

struct TToolsMenu {};

}  // namespace qoz::bindings

namespace qoz::gut {

// Hands the bound object of the root menu strip's "ToolsMenu" item to every exposer, so that they
// list the tools menu again; false when there is no such item (nothing is told then).
bool RefreshToolsMenu();

}  // namespace qoz::gut
