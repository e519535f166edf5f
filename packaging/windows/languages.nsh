; The installer's own texts in every language it speaks (installer.nsi inserts the MUI languages in this order;
; NSIS picks the one of the player's Windows UI language, else English). NSIS's own pages come translated.
; $R1 in Downgrade is the installed version.

!macro KAVRI_LANGUAGES
  !insertmacro MUI_LANGUAGE "English"
  !insertmacro MUI_LANGUAGE "German"
  !insertmacro MUI_LANGUAGE "French"
  !insertmacro MUI_LANGUAGE "Spanish"
  !insertmacro MUI_LANGUAGE "Portuguese"
  !insertmacro MUI_LANGUAGE "PortugueseBR"
  !insertmacro MUI_LANGUAGE "Russian"
  !insertmacro MUI_LANGUAGE "Japanese"
  !insertmacro MUI_LANGUAGE "Korean"
  !insertmacro MUI_LANGUAGE "SimpChinese"
!macroend
!insertmacro KAVRI_LANGUAGES

; kavri_text <name> <English> <German> <French> <Spanish> <Portuguese (both)> <Russian> <Japanese> <Korean> <Chinese>
!macro KAVRI_TEXT name en de fr es pt ru ja ko zh
  LangString ${name} ${LANG_ENGLISH} "${en}"
  LangString ${name} ${LANG_GERMAN} "${de}"
  LangString ${name} ${LANG_FRENCH} "${fr}"
  LangString ${name} ${LANG_SPANISH} "${es}"
  LangString ${name} ${LANG_PORTUGUESE} "${pt}"
  LangString ${name} ${LANG_PORTUGUESEBR} "${pt}"
  LangString ${name} ${LANG_RUSSIAN} "${ru}"
  LangString ${name} ${LANG_JAPANESE} "${ja}"
  LangString ${name} ${LANG_KOREAN} "${ko}"
  LangString ${name} ${LANG_SIMPCHINESE} "${zh}"
!macroend

!insertmacro KAVRI_TEXT DesktopShortcut "Desktop shortcut" "Desktop-Verknüpfung" "Raccourci sur le bureau" \
  "Acceso directo en el escritorio" "Atalho na área de trabalho" "Ярлык на рабочем столе" "デスクトップのショートカット" \
  "바탕 화면 바로 가기" "桌面快捷方式"

!insertmacro KAVRI_TEXT RuntimeFound "Microsoft Edge WebView2 Runtime found:" \
  "Microsoft Edge WebView2 Runtime gefunden:" "Microsoft Edge WebView2 Runtime trouvé :" \
  "Microsoft Edge WebView2 Runtime encontrado:" "Microsoft Edge WebView2 Runtime encontrado:" \
  "Найден Microsoft Edge WebView2 Runtime:" "Microsoft Edge WebView2 Runtime が見つかりました:" \
  "Microsoft Edge WebView2 Runtime을 찾았습니다:" "已找到 Microsoft Edge WebView2 Runtime："

!insertmacro KAVRI_TEXT RuntimeInstalling "Installing the Microsoft Edge WebView2 Runtime..." \
  "Microsoft Edge WebView2 Runtime wird installiert..." "Installation de Microsoft Edge WebView2 Runtime..." \
  "Instalando Microsoft Edge WebView2 Runtime..." "A instalar o Microsoft Edge WebView2 Runtime..." \
  "Установка Microsoft Edge WebView2 Runtime..." "Microsoft Edge WebView2 Runtime をインストールしています..." \
  "Microsoft Edge WebView2 Runtime을 설치하는 중..." "正在安装 Microsoft Edge WebView2 Runtime……"

!insertmacro KAVRI_TEXT RuntimeMissing \
  "${PRODUCT_NAME} needs the Microsoft Edge WebView2 Runtime, which is not installed on this computer.$\r$\n$\r$\n${PRODUCT_NAME} has been installed. Before you start it, get the Evergreen WebView2 Runtime from Microsoft and install it:$\r$\n${WEBVIEW2_DOWNLOAD}" \
  "${PRODUCT_NAME} braucht die Microsoft Edge WebView2 Runtime, die auf diesem Computer nicht installiert ist.$\r$\n$\r$\n${PRODUCT_NAME} wurde installiert. Bevor Sie es starten, laden Sie die Evergreen WebView2 Runtime von Microsoft und installieren Sie sie:$\r$\n${WEBVIEW2_DOWNLOAD}" \
  "${PRODUCT_NAME} a besoin de Microsoft Edge WebView2 Runtime, qui n'est pas installé sur cet ordinateur.$\r$\n$\r$\n${PRODUCT_NAME} a été installé. Avant de le lancer, téléchargez l'Evergreen WebView2 Runtime de Microsoft et installez-le :$\r$\n${WEBVIEW2_DOWNLOAD}" \
  "${PRODUCT_NAME} necesita Microsoft Edge WebView2 Runtime, que no está instalado en este equipo.$\r$\n$\r$\n${PRODUCT_NAME} se ha instalado. Antes de iniciarlo, descargue Evergreen WebView2 Runtime de Microsoft e instálelo:$\r$\n${WEBVIEW2_DOWNLOAD}" \
  "${PRODUCT_NAME} precisa do Microsoft Edge WebView2 Runtime, que não está instalado neste computador.$\r$\n$\r$\n${PRODUCT_NAME} foi instalado. Antes de o iniciar, obtenha o Evergreen WebView2 Runtime da Microsoft e instale-o:$\r$\n${WEBVIEW2_DOWNLOAD}" \
  "Для ${PRODUCT_NAME} нужен Microsoft Edge WebView2 Runtime, который не установлен на этом компьютере.$\r$\n$\r$\n${PRODUCT_NAME} установлен. Перед запуском загрузите Evergreen WebView2 Runtime от Microsoft и установите его:$\r$\n${WEBVIEW2_DOWNLOAD}" \
  "${PRODUCT_NAME} には Microsoft Edge WebView2 Runtime が必要ですが、このコンピューターにはインストールされていません。$\r$\n$\r$\n${PRODUCT_NAME} はインストールされました。起動する前に、Microsoft から Evergreen WebView2 Runtime を入手してインストールしてください:$\r$\n${WEBVIEW2_DOWNLOAD}" \
  "${PRODUCT_NAME}에는 Microsoft Edge WebView2 Runtime이 필요하지만 이 컴퓨터에 설치되어 있지 않습니다.$\r$\n$\r$\n${PRODUCT_NAME}이(가) 설치되었습니다. 시작하기 전에 Microsoft에서 Evergreen WebView2 Runtime을 받아 설치하세요:$\r$\n${WEBVIEW2_DOWNLOAD}" \
  "${PRODUCT_NAME} 需要 Microsoft Edge WebView2 Runtime，这台电脑上还没有安装。$\r$\n$\r$\n${PRODUCT_NAME} 已安装。启动之前，请从 Microsoft 下载并安装 Evergreen WebView2 Runtime：$\r$\n${WEBVIEW2_DOWNLOAD}"

!insertmacro KAVRI_TEXT RuntimeOpenPage "Open Microsoft's download page now?" \
  "Die Download-Seite von Microsoft jetzt öffnen?" "Ouvrir maintenant la page de téléchargement de Microsoft ?" \
  "¿Abrir ahora la página de descarga de Microsoft?" "Abrir agora a página de transferência da Microsoft?" \
  "Открыть страницу загрузки Microsoft сейчас?" "Microsoft のダウンロード ページを今すぐ開きますか?" \
  "지금 Microsoft 다운로드 페이지를 여시겠습니까?" "现在打开 Microsoft 的下载页面吗？"

!insertmacro KAVRI_TEXT ClientRunning \
  "${PRODUCT_NAME} is still running and did not close.$\r$\n$\r$\nClose ${PRODUCT_NAME}, then click Retry. Cancel stops without changing anything." \
  "${PRODUCT_NAME} läuft noch und hat sich nicht beendet.$\r$\n$\r$\nBeenden Sie ${PRODUCT_NAME} und klicken Sie dann auf Wiederholen. Abbrechen hört auf, ohne etwas zu ändern." \
  "${PRODUCT_NAME} est toujours en cours d'exécution et ne s'est pas fermé.$\r$\n$\r$\nFermez ${PRODUCT_NAME}, puis cliquez sur Réessayer. Annuler arrête sans rien modifier." \
  "${PRODUCT_NAME} sigue en ejecución y no se ha cerrado.$\r$\n$\r$\nCierre ${PRODUCT_NAME} y haga clic en Reintentar. Cancelar se detiene sin cambiar nada." \
  "${PRODUCT_NAME} ainda está em execução e não foi fechado.$\r$\n$\r$\nFeche ${PRODUCT_NAME} e clique em Repetir. Cancelar para sem alterar nada." \
  "${PRODUCT_NAME} всё ещё работает и не закрылся.$\r$\n$\r$\nЗакройте ${PRODUCT_NAME} и нажмите «Повтор». «Отмена» прекращает работу, ничего не меняя." \
  "${PRODUCT_NAME} はまだ実行中で、終了しませんでした。$\r$\n$\r$\n${PRODUCT_NAME} を終了してから [再試行] をクリックしてください。[キャンセル] は何も変更せずに中止します。" \
  "${PRODUCT_NAME}이(가) 아직 실행 중이며 닫히지 않았습니다.$\r$\n$\r$\n${PRODUCT_NAME}을(를) 닫은 다음 [다시 시도]를 클릭하세요. [취소]는 아무것도 변경하지 않고 중지합니다." \
  "${PRODUCT_NAME} 仍在运行，未能关闭。$\r$\n$\r$\n请关闭 ${PRODUCT_NAME}，然后单击“重试”。单击“取消”将停止，不做任何更改。"

!insertmacro KAVRI_TEXT ClientClosing "Closing the running ${PRODUCT_NAME}..." \
  "Das laufende ${PRODUCT_NAME} wird beendet..." "Fermeture de ${PRODUCT_NAME} en cours d'exécution..." \
  "Cerrando ${PRODUCT_NAME} en ejecución..." "A fechar ${PRODUCT_NAME} em execução..." \
  "Закрытие запущенного ${PRODUCT_NAME}..." "実行中の ${PRODUCT_NAME} を終了しています..." \
  "실행 중인 ${PRODUCT_NAME}을(를) 닫는 중..." "正在关闭运行中的 ${PRODUCT_NAME}……"

!insertmacro KAVRI_TEXT Downgrade \
  "${PRODUCT_NAME} $R1 is installed, which is newer than this ${VERSION}.$\r$\n$\r$\nInstall the older ${VERSION} over it?" \
  "${PRODUCT_NAME} $R1 ist installiert und neuer als diese ${VERSION}.$\r$\n$\r$\nDie ältere ${VERSION} darüber installieren?" \
  "${PRODUCT_NAME} $R1 est installé, plus récent que cette version ${VERSION}.$\r$\n$\r$\nInstaller l'ancienne ${VERSION} par-dessus ?" \
  "${PRODUCT_NAME} $R1 está instalado y es más reciente que esta ${VERSION}.$\r$\n$\r$\n¿Instalar la ${VERSION}, más antigua, encima?" \
  "${PRODUCT_NAME} $R1 está instalado e é mais recente do que esta ${VERSION}.$\r$\n$\r$\nInstalar a ${VERSION}, mais antiga, por cima?" \
  "Установлен ${PRODUCT_NAME} $R1, более новый, чем эта версия ${VERSION}.$\r$\n$\r$\nУстановить более старую ${VERSION} поверх него?" \
  "${PRODUCT_NAME} $R1 がインストールされており、この ${VERSION} より新しいバージョンです。$\r$\n$\r$\n古い ${VERSION} を上書きでインストールしますか?" \
  "이 ${VERSION}보다 최신인 ${PRODUCT_NAME} $R1이(가) 설치되어 있습니다.$\r$\n$\r$\n이전 버전 ${VERSION}을(를) 덮어 설치하시겠습니까?" \
  "已安装的 ${PRODUCT_NAME} $R1 比此安装程序的 ${VERSION} 更新。$\r$\n$\r$\n仍要用较旧的 ${VERSION} 覆盖吗？"

!insertmacro KAVRI_TEXT ConfigKept "your own settings are kept; this version's are in config.ini.new" \
  "Ihre eigenen Einstellungen bleiben; die dieser Version stehen in config.ini.new" \
  "vos propres réglages sont conservés ; ceux de cette version sont dans config.ini.new" \
  "se conservan sus propios ajustes; los de esta versión están en config.ini.new" \
  "as suas definições são mantidas; as desta versão estão em config.ini.new" \
  "ваши настройки сохранены; настройки этой версии — в config.ini.new" \
  "お使いの設定はそのまま残ります。このバージョンの設定は config.ini.new にあります" \
  "사용자 설정은 유지됩니다. 이 버전의 설정은 config.ini.new에 있습니다" \
  "已保留您自己的设置；此版本的设置在 config.ini.new 中"

!insertmacro KAVRI_TEXT FileError "This file could not be removed, and nothing more was changed:" \
  "Diese Datei konnte nicht entfernt werden, und sonst wurde nichts geändert:" \
  "Ce fichier n'a pas pu être supprimé, et rien d'autre n'a été modifié :" \
  "No se pudo quitar este archivo y no se cambió nada más:" \
  "Não foi possível remover este ficheiro, e nada mais foi alterado:" \
  "Не удалось удалить этот файл, больше ничего не изменено:" \
  "このファイルを削除できませんでした。ほかには何も変更していません:" \
  "이 파일을 제거할 수 없어 더 이상 아무것도 변경하지 않았습니다:" \
  "无法删除此文件，其余均未更改："
