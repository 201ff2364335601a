@echo off
rem Joins the pieces beside this script into the file named below and checks it.
rem Exit code 0 when the file is whole; 1 when a piece is missing or damaged, the
rem file exists already, or the joined file does not match (it is then removed).
setlocal EnableExtensions DisableDelayedExpansion
chcp 65001 >nul
cd /d "%~dp0"
if exist "holiday 100%%.mkv" (
  echo "holiday 100%%.mkv" already exists: nothing was changed.
  exit /b 1
)
set "piece=holiday 100%%.mkv.001"
call :check a3c0a4e8d6d0f3e1a0b5a2f0c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f6 || exit /b 1
set "piece=holiday 100%%.mkv.002"
call :check 0f1e2d3c4b5a69788796a5b4c3d2e1f00112233445566778899aabbccddeeff0 || exit /b 1
copy /b /y "holiday 100%%.mkv.001" "holiday 100%%.mkv" >nul || goto failed
copy /b /y "holiday 100%%.mkv"+"holiday 100%%.mkv.002" "holiday 100%%.mkv" >nul || goto failed
set "piece=holiday 100%%.mkv"
call :check 5d41402abc4b2a76b9719d911017c592aaaaaaaabbbbbbbbccccccccdddddddd || goto failed
echo "holiday 100%%.mkv" joined and checked.
exit /b 0

:failed
del /f /q "holiday 100%%.mkv" 2>nul
echo "holiday 100%%.mkv" was not joined.
exit /b 1

rem check SHA256: whether the file named by %piece% has that hash.
:check
if not exist "%piece%" (
  echo "%piece%" is missing.
  exit /b 1
)
set "hash="
for /f "skip=1 delims=" %%h in ('certutil -hashfile "%piece%" SHA256') do (
  if not defined hash set "hash=%%h"
)
if defined hash set "hash=%hash: =%"
if /i not "%hash%"=="%~1" (
  echo "%piece%" is damaged: its SHA-256 differs.
  exit /b 1
)
exit /b 0
