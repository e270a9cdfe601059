@echo off

start "" /w "%ZEL_DIRECTORY%\%MC%\obj\ncp180g.exe" %param%
