#pragma once

// Ends every other running copy of this program: processes of the same user whose
// executable is this very file. Nothing else that merely shares the name is touched.
// Returns how many were ended.
int endOtherInstances();
