# Options of `cmake --graphviz=deps.dot`: the graph shows the libraries and executables, not the
# markers CMake draws for a whole-archive link or the test framework's own targets.
set(GRAPHVIZ_IGNORE_TARGETS "^<LINK_LIBRARY:" "^</LINK_LIBRARY:" "^GTest::")
