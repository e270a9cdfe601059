@echo off

if NOT "%KVX_BMODE%" == "" goto skipifbmode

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
if NOT "%ZEL_DIRECTORY%" == "" "%ZEL_DIRECTORY%\bin\%MC%_kvx_setvars" %0 zelv bat
if "%ZEL_DIRECTORY%" == "" %MC%_kvx_setvars %0 zelv bat
call kvx_setvars.bat
del  kvx_setvars.bat

set "ZEL_DIRECTORY=%ZELDIR%"
if NOT "%KVXPATH%" == "" goto kvxpathset
set "path=%ZEL_DIRECTORY%\bin;%path%"
set KVXPATH=true
:kvxpathset


REM kvx-cmdtype: zelv

set ZEL_LATE_CONNECT=yes

set "GALAXYHOME=%ZEL_DIRECTORY%\%MC%"
set "KVX_APPMGR_DIR=E:\apps\appmgr"
set "KVX_APPMGR=E:\apps\%MC%\obj\appmgr.exe"
set "ZEL_COMM_MSG_EXE=%ZEL_DIRECTORY%\%MC%\obj\zel_comm_msg.exe"
set "ZELGUIDE_DIRECTORY=%ZEL_DIRECTORY%\uifdoc"
set "ZELUSERGUIDE=%ZEL_DIRECTORY%\%MC%\obj\zelguide.exe"
set "VQD_DIRECTORY=%ZEL_DIRECTORY%"
set "ZEL_USRMAIN=%ZEL_DIRECTORY%\usrprog\umain\usrmain.c"
set "ZELTABLE_DIRECTORY=%ZEL_DIRECTORY%\zeltable"
set "ZELTAB=%ZEL_DIRECTORY%\%MC%\obj\zeltab.exe"
set "CLHOME=%ZEL_DIRECTORY%\text\pcldata"

set "ZELNCPOST_START=ncpost1"

set "PDMCDIR=D:\pdm client"
if NOT "%PDM_CLIENT_DIR%" == "" goto pdmcdir_ok
set "PDM_CLIENT_DIR=%PDMCDIR%\etc\%KVX_HOSTNAME%"
:pdmcdir_ok

if NOT "%VLUX_DATA%" == "" goto vluxdataset
    set "VLUX_DATA=%ZEL_DIRECTORY%"
:vluxdataset
set "ZEL_IMAGE_CONVERTER=%ZEL_DIRECTORY%\%MC%\obj\convert_image.exe"
set "ZEL_DAREZURADAR=%ZEL_DIRECTORY%\%MC%\obj\DarezUradar.exe"
set "ZEL_DEVEZAROZEZE=%ZEL_DIRECTORY%\%MC%\obj\DevezaRozeze.exe"
set "ZEL_AR_EXE=%ZEL_DIRECTORY%\%MC%\obj\zel_ar.exe"

if exist "%ZEL_DIRECTORY%\install\nt\zel_strv_loc.bat" set "ZEL_STRV_COMMAND=%0"
if exist "%ZEL_DIRECTORY%\install\nt\zel_strv_loc.bat" call "%ZEL_DIRECTORY%\install\nt\zel_strv_loc.bat"
if NOT exist "%ZEL_DIRECTORY%\install\nt\zel_strv_loc.bat" goto nostrvloc
	if exist "%STRV_LP%\install\nt\zel_strv_env.bat" call "%STRV_LP%\install\nt\zel_strv_env.bat"
:nostrvloc

:skipifbmode



set slashb=
if %MC% == i486_nt    set slashb=/b
if %MC% == r4000_nt   set slashb=/b
if %MC% == alpha_nt   set slashb=/b

set slashw=
if "%1" == "zel_wait" set slashw=/w
if "%2" == "zel_wait" set slashw=/w
if "%3" == "zel_wait" set slashw=/w
if "%4" == "zel_wait" set slashw=/w
if "%5" == "zel_wait" set slashw=/w
if "%6" == "zel_wait" set slashw=/w

if "%1" == "-v" set slashw=/w
if "%2" == "-v" set slashw=/w
if "%3" == "-v" set slashw=/w
if "%4" == "-v" set slashw=/w
if "%5" == "-v" set slashw=/w
if "%6" == "-v" set slashw=/w

start "" %slashb% %slashw% "%ZEL_DIRECTORY%\%MC%\obj\vrun" %1 %2 %3 %4 %5 %6

