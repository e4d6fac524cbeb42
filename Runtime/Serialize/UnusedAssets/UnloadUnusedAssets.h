#pragma once

// Frees every loaded object that nothing in use refers to any more: marks
// what is reachable from the scene's components, the managers, objects kept
// by hide flag 32 and (when traceScripts is set) the script runtime's object
// graph, lets unused script behaviours run their disable notification, and
// hands the rest to batched deletion. Main thread only; prints how many
// objects went and how long each phase took.
void UnloadUnusedAssets(bool traceScripts);
