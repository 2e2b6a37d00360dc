# SPDX-License-Identifier: GPL-2.0-or-later
# Packs the generated files into gamedata.dat with Allegro's dat tool and
# has dat write the index header. Run with cmake -P and
#   -DDAT=<dat tool> -DSETTLE=<quadfall_datasettle>
#   -DSOURCES=<folder of generated files>
#   -DDATAFILE=<gamedata.dat> -DHEADER=<gamedata.h>
# The file is built under a temporary name and moved into place at the end,
# so a failed run never leaves a half-made datafile behind.

include(${CMAKE_CURRENT_LIST_DIR}/objects.cmake)

get_filename_component(data_dir ${DATAFILE} DIRECTORY)
get_filename_component(data_name ${DATAFILE} NAME)
set(work ${data_name}.part)
file(REMOVE ${data_dir}/${work})

function(run_dat)
  execute_process(COMMAND ${DAT} ${ARGN} WORKING_DIRECTORY ${data_dir}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "dat ${ARGN} failed:\n${out}")
  endif()
endfunction()

list(LENGTH QUADFALL_GAMEDATA_OBJECTS length)
math(EXPR last "${length} - 1")
foreach(i RANGE 0 ${last} 3)
  math(EXPR t "${i} + 1")
  math(EXPR f "${i} + 2")
  list(GET QUADFALL_GAMEDATA_OBJECTS ${i} name)
  list(GET QUADFALL_GAMEDATA_OBJECTS ${t} type)
  list(GET QUADFALL_GAMEDATA_OBJECTS ${f} file)
  # -n0 keeps the objects in the order they are added; -bpp 8 grabs the
  # pictures as the 8-bit palette indices they were painted in.
  run_dat(-n0 -bpp 8 ${work} -a ${SOURCES}/${file} -t ${type})
  # dat names an object after its file (pal_play.pcx -> PAL_PLAY_PCX).
  string(TOUPPER ${file} grabbed)
  string(REPLACE "." "_" grabbed ${grabbed})
  run_dat(-n0 ${work} ${grabbed} NAME=${name})
endforeach()

# Drop the grabber's notes (source paths, dates), keep the names.
run_dat(-n0 -s1 ${work})
# What dat leaves to chance (the unused fourth byte of each palette entry)
# made the same in every build.
execute_process(COMMAND ${SETTLE} ${data_dir}/${work} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "quadfall_datasettle ${work} failed")
endif()

file(RENAME ${data_dir}/${work} ${DATAFILE})
get_filename_component(header_dir ${HEADER} DIRECTORY)
file(MAKE_DIRECTORY ${header_dir})
run_dat(${data_name} -h ${HEADER} -p GD_)
# The header's comment dates the run; the indices are all that counts.
file(READ ${HEADER} header)
string(REGEX REPLACE "/\\* Date: [^*]*\\*/\n" "" header "${header}")
file(WRITE ${HEADER} "${header}")
