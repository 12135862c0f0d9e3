# The installed layout (GNU directories under the prefix): programs in bin,
# the program's data in share/pagora, the editor component in lib/pagora.
# The program finds them relative to its own folder, so a staged or moved
# prefix works as well as the configured one.
include(GNUInstallDirs)
set(PAGORA_INSTALL_DATADIR "${CMAKE_INSTALL_DATADIR}/pagora")
set(PAGORA_INSTALL_MODULEDIR "${CMAKE_INSTALL_LIBDIR}/pagora")
file(RELATIVE_PATH PAGORA_DATA_FROM_BIN "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${PAGORA_INSTALL_DATADIR}")
file(RELATIVE_PATH PAGORA_MODULE_FROM_BIN "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${PAGORA_INSTALL_MODULEDIR}")
