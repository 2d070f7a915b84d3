// Process priority: a dedicated server asks the system to favour it.
#pragma once

// raises the priority of this process one step; false when the system refuses (not privileged)
bool raiseprocesspriority();
