# The Voxen parameter-definition tables beside the lumivane executable, where the Voxen back end
# looks for them. Copied at configure time, as the machine hive is written; a changed table is
# copied again by the next configure, which CMake runs on its own when a copied file changed.
set(LMV_VOXEN_TABLES_SOURCE_DIR "${PROJECT_SOURCE_DIR}/backends/voxen/tables")
foreach(table PilxVariableTable.xml ICRVariableTable.xml)
  configure_file("${LMV_VOXEN_TABLES_SOURCE_DIR}/${table}" "${PROJECT_BINARY_DIR}/${table}" COPYONLY)
endforeach()
