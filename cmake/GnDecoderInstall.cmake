# Install rules: headers, libraries, the CMake package and gndecoder.pc.
include(CMakePackageConfigHelpers)

set(GNDECODER_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/GnDecoder")

set(gndecoder_installed_targets GnPlatform GnDecoder)
if(TARGET GnDecoderUi)
    list(APPEND gndecoder_installed_targets GnDecoderUi)
endif()
if(TARGET GnDecoderRinex)
    list(APPEND gndecoder_installed_targets GnDecoderRinex)
endif()
if(TARGET GnDecoderRtcm)
    list(APPEND gndecoder_installed_targets GnDecoderRtcm)
endif()
if(TARGET GnDecoderStream)
    list(APPEND gndecoder_installed_targets GnDecoderStream)
endif()

install(TARGETS ${gndecoder_installed_targets}
    EXPORT GnDecoderTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(gndecoder_header_excludes)
if(NOT TARGET GnDecoderUi)
    list(APPEND gndecoder_header_excludes
        PATTERN "ui" EXCLUDE PATTERN "GnDecoderUi.h" EXCLUDE)
endif()
if(NOT TARGET GnDecoderStream)
    list(APPEND gndecoder_header_excludes
        PATTERN "stream" EXCLUDE PATTERN "GnDecoderStream.h" EXCLUDE)
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/GnDecoder
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
    FILES_MATCHING PATTERN "*.h" ${gndecoder_header_excludes})

install(EXPORT GnDecoderTargets
    NAMESPACE GnDecoder::
    DESTINATION ${GNDECODER_CMAKE_DIR})

configure_package_config_file(
    ${PROJECT_SOURCE_DIR}/cmake/GnDecoderConfig.cmake.in
    ${PROJECT_BINARY_DIR}/GnDecoderConfig.cmake
    INSTALL_DESTINATION ${GNDECODER_CMAKE_DIR})
write_basic_package_version_file(
    ${PROJECT_BINARY_DIR}/GnDecoderConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/GnDecoderConfig.cmake
    ${PROJECT_BINARY_DIR}/GnDecoderConfigVersion.cmake
    DESTINATION ${GNDECODER_CMAKE_DIR})

configure_file(${PROJECT_SOURCE_DIR}/cmake/gndecoder.pc.in
    ${PROJECT_BINARY_DIR}/gndecoder.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/gndecoder.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# gndecoder-rinex.pc: the RINEX component.
if(TARGET GnDecoderRinex)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/gndecoder-rinex.pc.in
        ${PROJECT_BINARY_DIR}/gndecoder-rinex.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/gndecoder-rinex.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()

# gndecoder-rtcm.pc: the RTCM component.
if(TARGET GnDecoderRtcm)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/gndecoder-rtcm.pc.in
        ${PROJECT_BINARY_DIR}/gndecoder-rtcm.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/gndecoder-rtcm.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()

# gndecoder-stream.pc for the transport, when it is built.
if(TARGET GnDecoderStream)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/gndecoder-stream.pc.in
        ${PROJECT_BINARY_DIR}/gndecoder-stream.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/gndecoder-stream.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()
