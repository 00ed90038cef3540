# Script mode: install, configure the consumer, build it, run it, and check gndecoder.pc.
set(prefix "${WORK_DIR}/prefix")
file(REMOVE_RECURSE "${WORK_DIR}")

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "failed: ${ARGN}\n${out}\n${err}")
    endif()
endfunction()

run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")

set(components "")
if(WITH_UI)
    set(components "-DCONSUMER_WITH_UI=ON")
endif()
if(WITH_RINEX)
    list(APPEND components "-DCONSUMER_WITH_RINEX=ON")
endif()
if(WITH_RTCM)
    list(APPEND components "-DCONSUMER_WITH_RTCM=ON")
endif()
if(WITH_STREAM)
    list(APPEND components "-DCONSUMER_WITH_STREAM=ON")
endif()
run(${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${WORK_DIR}/build" -G Ninja
    "-DCMAKE_PREFIX_PATH=${prefix}"
    "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}"
    ${components})
run(${CMAKE_COMMAND} --build "${WORK_DIR}/build")
run("${WORK_DIR}/build/consumer")

# pkg-config sees the same library.
find_program(PKG_CONFIG pkg-config)
if(PKG_CONFIG)
    set(ENV{PKG_CONFIG_PATH} "${prefix}/lib/pkgconfig:${prefix}/lib/x86_64-linux-gnu/pkgconfig")
    execute_process(COMMAND ${PKG_CONFIG} --libs --cflags gndecoder
        RESULT_VARIABLE result OUTPUT_VARIABLE flags)
    if(NOT result EQUAL 0 OR NOT flags MATCHES "-lGnDecoder")
        message(FATAL_ERROR "pkg-config does not find gndecoder: ${flags}")
    endif()
endif()

# pkg-config sees the RINEX component.
if(PKG_CONFIG AND WITH_RINEX)
    execute_process(COMMAND ${PKG_CONFIG} --libs --cflags gndecoder-rinex
        RESULT_VARIABLE result OUTPUT_VARIABLE flags)
    if(NOT result EQUAL 0 OR NOT flags MATCHES "-lGnDecoderRinex")
        message(FATAL_ERROR "pkg-config does not find gndecoder-rinex: ${flags}")
    endif()
endif()

# pkg-config sees the RTCM component.
if(PKG_CONFIG AND WITH_RTCM)
    execute_process(COMMAND ${PKG_CONFIG} --libs --cflags gndecoder-rtcm
        RESULT_VARIABLE result OUTPUT_VARIABLE flags)
    if(NOT result EQUAL 0 OR NOT flags MATCHES "-lGnDecoderRtcm")
        message(FATAL_ERROR "pkg-config does not find gndecoder-rtcm: ${flags}")
    endif()
endif()

# The installed programs run from bin/ and answer --help.
if(WITH_PROGRAMS)
    foreach(program gnrecord gndecoder-demo)
        run("${prefix}/bin/${program}" --help)
    endforeach()
endif()

# The transport's pkg-config file, when it was built.
if(PKG_CONFIG AND WITH_STREAM)
    execute_process(COMMAND ${PKG_CONFIG} --libs gndecoder-stream
        RESULT_VARIABLE result OUTPUT_VARIABLE flags)
    if(NOT result EQUAL 0 OR NOT flags MATCHES "-lGnDecoderStream")
        message(FATAL_ERROR "pkg-config does not find gndecoder-stream: ${flags}")
    endif()
endif()
