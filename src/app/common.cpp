/*
 * Defines the one shared PanelPtrs list, which starts out empty.
 */
#include "app/common.h"

std::vector<CCommon::PanelRef> CCommon::PanelPtrs;
