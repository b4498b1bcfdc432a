; The Windows x64 setup program: it installs every file of the install tree, with Start-menu
; shortcuts and an entry in "Apps & features", and writes an uninstaller that removes exactly
; what was installed. cmake/WindowsInstaller.cmake builds it with these definitions:
;   VERSION       the program's version
;   INSTALL_TREE  the folder whose files are packed
;   CONTENTS      the list of those files, made from the same folder by
;                 cmake/WindowsInstallerContents.cmake (the uninstaller's record)
;   OUTFILE       the setup program to write
; Silent: "/S" for both programs, "/D=C:\folder" (last, unquoted) for the setup's folder.

!macro Require NAME
!ifndef ${NAME}
!error "makensis -D${NAME}=... is missing"
!endif
!macroend
!insertmacro Require VERSION
!insertmacro Require INSTALL_TREE
!insertmacro Require CONTENTS
!insertmacro Require OUTFILE

Unicode true
; A 64-bit program: Wine's and Windows' 64-bit views of Program Files and the registry, and no
; 32-bit loader needed to run it.
Target amd64-unicode
SetCompressor /SOLID lzma

!include LogicLib.nsh
!include "${CONTENTS}"

!define PRODUCT "Quorvane"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define UNINSTALLER "uninstall.exe"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
; Program Files, the machine's registry and the shortcuts of all users need an administrator.
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

; The machine has one "Quorvane" entry: an earlier installation, wherever it is, is removed by its
; own uninstaller first, so that none of its files outlive the entry that records them. "_?="
; runs that uninstaller in place and waits for it; it cannot delete itself there, so that is
; done here.
Function RemovePreviousInstallation
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
    ${AndIf} ${FileExists} "$0\${UNINSTALLER}"
        DetailPrint "Removing the installation in $0"
        ExecWait '"$0\${UNINSTALLER}" /S _?=$0' $1
        ${If} $1 != 0
            Abort "The installation in $0 could not be removed (status $1)"
        ${EndIf}
        Delete "$0\${UNINSTALLER}"
        RMDir "$0"
    ${EndIf}
FunctionEnd

Section "Quorvane"
    Call RemovePreviousInstallation
    SetOutPath "$INSTDIR"
    File /r "${INSTALL_TREE}/*"
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"

    !insertmacro QuorvaneCreateShortcuts

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
!ifdef QUORVANE_EDITOR
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${QUORVANE_EDITOR}"
!endif
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${QUORVANE_SIZE_KB}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Only the files of the record go, each by name, and then the folders that are left empty: what a
; user added to the folder stays, with the folders that hold it.
Section "Uninstall"
    !insertmacro QuorvaneRemoveShortcuts
    !insertmacro QuorvaneRemoveFiles
    Delete "$INSTDIR\${UNINSTALLER}"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
