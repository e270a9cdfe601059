@echo off

set MC=unset
if "%PROCESSOR%" == "INTEL_486" set MC=i486_nt
if "%PROCESSOR%" == "MIPS_R4000" set MC=r4000_nt
if "%PROCESSOR%" == "Alpha_AXP" set MC=alpha_nt
if "%PROCESSOR_ARCHITECTURE%" == "x86" set MC=i486_nt
if "%PROCESSOR_ARCHITECTURE%" == "MIPS" set MC=r4000_nt
if "%PROCESSOR_ARCHITECTURE%" == "ALPHA" set MC=alpha_nt
if not "%winbootdir%" == "" set mc=i486_win95
if not "%MC%" == "unset" goto mc_done
echo ERROR Cannot detect what machine type you have.
echo Please make one of the following settings:
echo.
echo set PROCESSOR=Alpha_AXP     - For Windows NT Alpha based machines.
echo.
echo set PROCESSOR=MIPS_R4000    - For Windows NT MIPS based machines.
echo.
echo set PROCESSOR=INTEL_486     - For Windows NT Intel based machines.
echo.
echo set winbootdir=<boot dir>   - For Windows 95 machines.
echo.
exit
:mc_done

if "%ZELOBJ_START_DIRECTORY%" == "" set ZEL_DIRECTORY=
if NOT "%ZEL_DIRECTORY%" == "" "%ZEL_DIRECTORY%\bin\%MC%_kvx_setvars" %0 pdmshell bat
if "%ZEL_DIRECTORY%" == "" %MC%_kvx_setvars %0 pdmshell bat
call kvx_setvars.bat
del  kvx_setvars.bat

set "ZEL_DIRECTORY=%ZELDIR%"
if NOT "%KVXPATH%" == "" goto kvxpathset
set "path=%ZEL_DIRECTORY%\bin;%path%"
set KVXPATH=true
:kvxpathset


set "PDM_DIRECTORY=%ZEL_DIRECTORY%\pdm"
set "ZEL_COMM_MSG_EXE=%ZEL_DIRECTORY%\%MC%\obj\zel_comm_msg.exe"
if EXIST "%ZEL_DIRECTORY%\etc\%KVX_HOSTNAME%\pdmservers.txt" set "PDM_CLIENT_DIR=%ZEL_DIRECTORY%\etc\%KVX_HOSTNAME%"

"%ZEL_DIRECTORY%\%MC%\obj\pdmshell" %1 %2 %3 %4 %5 %6
