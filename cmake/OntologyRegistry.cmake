# The registry stand-in's HKEY_LOCAL_MACHINE hive beside the lumivane executable: it names the
# ontology files of Debian's openms-common that the mzML writer reads. An install copies it to
# /etc/lumivane/. Written at configure time; values are escaped as the .reg format asks.
set(LMV_ONTOLOGY_FOLDER "/usr/share/openms/CV" CACHE PATH "Folder holding psi-ms.obo and unit.obo")
set(LMV_MACHINE_HIVE "${PROJECT_BINARY_DIR}/HKEY_LOCAL_MACHINE.reg")

function(lmv_reg_escape out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

lmv_reg_escape(lmv_ms_path "${LMV_ONTOLOGY_FOLDER}/psi-ms.obo")
lmv_reg_escape(lmv_uo_path "${LMV_ONTOLOGY_FOLDER}/unit.obo")
file(CONFIGURE OUTPUT "${LMV_MACHINE_HIVE}" NEWLINE_STYLE CRLF CONTENT
"Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\\SOFTWARE\\Keltra Quorvine\\Lumivane\\CV]
\"MS\"=\"${lmv_ms_path}\"
\"UO\"=\"${lmv_uo_path}\"
")
