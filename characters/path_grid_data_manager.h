// Path grids. Thin stand-in until navigation lands.
#pragma once

class PathGridDataManager {};

extern PathGridDataManager* g_pathGrids;
