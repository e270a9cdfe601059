@echo off

if "%winbootdir%" == "" goto not_win95
   command /e:4096 /c "%ZEL_DIRECTORY%\bin\_zconv.bat" %1 %2 %3 %4 %5 %6
   goto kvx_end

:not_win95
   "%ZEL_DIRECTORY%\bin\_zconv.bat" %1 %2 %3 %4 %5 %6

:kvx_end

