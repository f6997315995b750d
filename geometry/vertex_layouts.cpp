// Display names of the vertex layouts, used in messages about streams and
// their declarations.
#include "geometry/vertex_layouts.h"

namespace {

const char* const kNames[kVertexLayoutCount] = {
    "D",           "D+Weights",           "DC",           "DC+Weights",
    "D+Normal",    "D+Normal+Weights",    "DC+Normal",    "DC+Normal+Weights",
    "D+Bump",      "D+Bump+Weights",      "DC+Bump",      "DC+Bump+Weights",
    "LM",          "LM+Weights",          "LMC",          "LMC+Weights",
    "LM+Normal",   "LM+Normal+Weights",   "LMC+Normal",   "LMC+Normal+Weights",
    "LM+Bump",     "LM+Bump+Weights",     "LMC+Bump",     "LMC+Bump+Weights",
    "2+D",         "2+D+Weights",         "2+DC",         "2+DC+Weights",
    "2+D+Normal",  "2+D+Normal+Weights",  "2+DC+Normal",  "2+DC+Normal+Weights",
    "2+D+Bump",    "2+D+Bump+Weights",    "2+DC+Bump",    "2+DC+Bump+Weights",
    "2+LM",        "2+LM+Weights",        "2+LMC",        "2+LMC+Weights",
    "2+LM+Normal", "2+LM+Normal+Weights", "2+LMC+Normal", "2+LMC+Normal+Weights",
    "2+LM+Bump",   "2+LM+Bump+Weights",   "2+LMC+Bump",   "2+LMC+Bump+Weights",
    "TEMP",
};

}  // namespace

const char* vertexLayoutName(int id) { return isVertexLayoutId(id) ? kNames[id] : "unknown"; }
