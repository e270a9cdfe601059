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
if NOT "%ZEL_DIRECTORY%" == "" "%ZEL_DIRECTORY%\bin\%MC%_kvx_setvars" %0 rbm_startup bat
if "%ZEL_DIRECTORY%" == "" %MC%_kvx_setvars %0 rbm_startup bat
call kvx_setvars.bat
del  kvx_setvars.bat

set "ZEL_DIRECTORY=%ZELDIR%"
if NOT "%KVXPATH%" == "" goto kvxpathset
set "path=%ZEL_DIRECTORY%\bin;%path%"
set KVXPATH=true
:kvxpathset

set KVX_BMODE=true

set "ZEL_COMM_MSG_EXE=%ZEL_DIRECTORY%\%MC%\obj\zel_comm_msg.exe"
set "ZELRB_RUNDIR=C:\kvx dir & (50%%)\rbm_rundir"
set "ZELRB_STATFILE=%ZEL_DIRECTORY%\text\zelrembatch_stat.log"
set "ZELRB_ZELV_START=C:\kvx dir & (50%%)\bin\zelv.bat"
set ZELRB_NUM_BATCHZELVS=1
set ZELRB_HK_TIMEOUT=60
set ZELRB_RPCNUM=399927

if NOT "%MC%" == "i486_win95" goto skippmap
start "" /min "%ZEL_DIRECTORY%\%MC%\obj\portmap.exe"
:skippmap

set REMD_NTSERVICE=FALSE
start "" /min "%ZEL_DIRECTORY%\%MC%\obj\zelrembd.exe"
start "" /min "%ZEL_DIRECTORY%\%MC%\obj\zelrembatch.exe"
set KVX_BMODE=
