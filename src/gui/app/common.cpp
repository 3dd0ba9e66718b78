/*
 * Holds the panel registry, which starts empty, so lookups give nullptr until it is filled.
 */
#include "gui/app/common.h"

std::vector<CCommon::PanelRef> CCommon::PanelPtrs;
