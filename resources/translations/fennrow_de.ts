<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- German texts of Fennrow Screen Capture. Written by hand: the context is
     the text module, the source the name of its accessor. Keep the trailing
     blanks, line breaks and the "##APP##" lines exactly where they stand. -->
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>ModuleLanguage</name>
    <message>
        <source>langAppInfoURL</source>
        <translation>https://tamrix.example/de/apps/fsc/</translation>
    </message>
    <message>
        <source>langOpenHomepage</source>
        <translation>@Tamrix-Homepage öffnen</translation>
    </message>
    <message>
        <source>langNewInThisRelease</source>
        <translation>Neu in dieser Version</translation>
    </message>
    <message>
        <source>langMnuWindow</source>
        <translation>Fenster</translation>
    </message>
    <message>
        <source>langMnuHelpBook</source>
        <translation>Fennrow Screen Capture Hilfe</translation>
    </message>
    <message>
        <source>langMnuProductPage</source>
        <translation>Produktinformationen</translation>
    </message>
    <message>
        <source>langMnuReportProblem</source>
        <translation>Problem melden</translation>
    </message>
    <message>
        <source>langMnuRequestFeature</source>
        <translation>Funktion vorschlagen</translation>
    </message>
    <message>
        <source>langProductPageWeb</source>
        <translation>https://tamrix.example/de/apps/fsc/</translation>
    </message>
    <message>
        <source>langAbout</source>
        <translation>Über </translation>
    </message>
    <message>
        <source>langMoreApps</source>
        <translation>Weitere Apps von @Tamrix</translation>
    </message>
    <message>
        <source>langSettings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>langQuit</source>
        <translation>Programm beenden</translation>
    </message>
    <message>
        <source>langAppsURL</source>
        <translation>https://apps.tamrix.example/de/developer/tamrix/</translation>
    </message>
    <message>
        <source>langAppName</source>
        <translation>Fennrow Screen Capture</translation>
    </message>
    <message>
        <source>langCopyToClipboard</source>
        <translation>In die Zwischenablage kopieren</translation>
    </message>
    <message>
        <source>langCaptureCursor</source>
        <translation>Mauszeiger aufnehmen</translation>
    </message>
    <message>
        <source>langInteractive</source>
        <translation>Interaktiv</translation>
    </message>
    <message>
        <source>langOnlyTheMainDisplay</source>
        <translation>Nur den Hauptbildschirm verwenden</translation>
    </message>
    <message>
        <source>langSendScrCaptureAsEmail</source>
        <translation>Bildschirmfoto per E-Mail senden</translation>
    </message>
    <message>
        <source>langCaptureSoundOff</source>
        <translation>Aufnahmeton aus</translation>
    </message>
    <message>
        <source>langOpenInPreview</source>
        <translation>In Vorschau öffnen</translation>
    </message>
    <message>
        <source>langCaptureSingleWindow</source>
        <translation>Einzelnes Fenster aufnehmen</translation>
    </message>
    <message>
        <source>langWithoutShadow</source>
        <translation>Ohne Schatten</translation>
    </message>
    <message>
        <source>langCaptureWindowWithoutAttachedWindow</source>
        <translation>Fenster ohne angehängte Fenster aufnehmen</translation>
    </message>
    <message>
        <source>langCaptureScreenWithSelectedWindowArea</source>
        <translation>Bildschirm mit ausgewähltem Fensterbereich aufnehmen</translation>
    </message>
    <message>
        <source>langTakeScreenCapture</source>
        <translation>Bildschirmfoto aufnehmen</translation>
    </message>
    <message>
        <source>langDisplayInColor</source>
        <translation>App-Symbol farbig anzeigen</translation>
    </message>
    <message>
        <source>langShowIconInDock</source>
        <translation>App-Symbol im Dock anzeigen</translation>
    </message>
    <message>
        <source>langAppInfoTextString</source>
        <translation>Bildschirmfotos ganz einfach.

Funktionen
• Bildschirmfoto des ganzen Bildschirms
• Bildschirmfoto eines einzelnen Fensters
• Bildschirmfoto in der Größe eines einzelnen Fensters
• Interaktives Bildschirmfoto
• Bildschirmfoto in die Zwischenablage kopieren
• Bildschirmfoto in der Vorschau öffnen
• Bildschirmfoto per E-Mail senden
• Bildschirmfotos werden in einem eigenen Ordner im Bilder-Ordner gespeichert
• Mitteilungen werden in der Mitteilungszentrale angezeigt

Optionen
• Bildschirmfoto mit Mauszeiger
• Stumm
• Bildschirmfoto ohne Fensterschatten
• Bildschirmfoto eines einzelnen Fensters ohne angehängte Fenster
• Selbstauslöser mit 3, 5, 10 und 15 Sekunden Verzögerung

• Ausgabeformat
• BMP
• GIF
• JPG
• JPEG2000
• PDF
• PNG
• PS
• TIF</translation>
    </message>
    <message>
        <source>langTimerDelay</source>
        <translation>Aufnahme mit Verzögerung von</translation>
    </message>
    <message>
        <source>lang10Sec</source>
        <translation>10 Sekunden</translation>
    </message>
    <message>
        <source>lang3Sec</source>
        <translation>3 Sekunden</translation>
    </message>
    <message>
        <source>lang5Sec</source>
        <translation>5 Sekunden</translation>
    </message>
    <message>
        <source>lang15Sec</source>
        <translation>15 Sekunden</translation>
    </message>
    <message>
        <source>langOpenScrFolder</source>
        <translation>Ordner der Bildschirmfotos anzeigen </translation>
    </message>
    <message>
        <source>langOutputFormat</source>
        <translation>Ausgabeformat</translation>
    </message>
    <message>
        <source>langEnableNotify</source>
        <translation>Mitteilungen in der Mitteilungszentrale anzeigen</translation>
    </message>
    <message>
        <source>langScrCreated</source>
        <translation>Bildschirmfoto wurde erstellt</translation>
    </message>
    <message>
        <source>langScrCopiedToClip</source>
        <translation>Bildschirmfoto wurde in die Zwischenablage kopiert</translation>
    </message>
    <message>
        <source>langScrToMail</source>
        <translation>Bildschirmfoto wurde an eine neue E-Mail angehängt</translation>
    </message>
    <message>
        <source>langScrToPreview</source>
        <translation>Bildschirmfoto wurde in „Vorschau“ geöffnet</translation>
    </message>
    <message>
        <source>langInteractiveToolTip</source>
        <translation>Strg-Taste = In die Zwischenablage kopieren
Leertaste = Zwischen Maus- und Fensterauswahl wechseln
Esc-Taste = Bildschirmfoto abbrechen</translation>
    </message>
    <message>
        <source>langScrToolNotFound</source>
        <translation>Das Bildschirmfoto-Werkzeug des Betriebssystems wurde nicht gefunden
##APP## 
muss beendet werden</translation>
    </message>
    <message>
        <source>langScrToolNotExecutable</source>
        <translation>Das Bildschirmfoto-Werkzeug des Betriebssystems kann nicht ausgeführt werden
##APP## 
muss beendet werden</translation>
    </message>
    <message>
        <source>langScrFileClick</source>
        <translation>Hier klicken, um die Datei im Dateimanager zu zeigen</translation>
    </message>
    <message>
        <source>langNewInThisReleaseHelp</source>
        <translation>Neu in dieser Version.pdf</translation>
    </message>
    <message>
        <source>langHelpBookName</source>
        <translation>Fennrow Screen Capture Hilfe.pdf</translation>
    </message>
    <message>
        <source>langTamrixEmail</source>
        <translation>fsc@tamrix.example</translation>
    </message>
    <message>
        <source>langTamrixURL</source>
        <translation>tamrix.example</translation>
    </message>
    <message>
        <source>langPrivacyPolicy</source>
        <translation>Datenschutzerklärung</translation>
    </message>
    <message>
        <source>langPrivacyPolicyURL</source>
        <translation>https://tamrix.example/de/security/</translation>
    </message>
    <message>
        <source>langClickToClose</source>
        <translation>Zum Schließen klicken</translation>
    </message>
    <message>
        <source>langAppInfoHT</source>
        <translation>Für weitere Informationen nach unten scrollen oder auf den Text klicken</translation>
    </message>
    <message>
        <source>langCaptureTouchbar</source>
        <translation>Touch Bar aufnehmen</translation>
    </message>
    <message>
        <source>langTamrixURLLong</source>
        <translation>https://tamrix.example</translation>
    </message>
    <message>
        <source>langNewsURL</source>
        <translation>https://tamrix.example/de/news/</translation>
    </message>
    <message>
        <source>langNews</source>
        <translation>@Tamrix Neuigkeiten</translation>
    </message>
    <message>
        <source>langMailToHT</source>
        <translation>E-Mail an @Tamrix senden</translation>
    </message>
    <message>
        <source>langTamrixSiteURL</source>
        <translation>https://tamrix.example</translation>
    </message>
</context>
<context>
    <name>UpdateLanguage</name>
    <message>
        <source>langCheckForUpdate</source>
        <translation>Nach Aktualisierung suchen</translation>
    </message>
    <message>
        <source>langVinfoNewVersionsInfo</source>
        <translation>Informationen zur neuen Version:</translation>
    </message>
    <message>
        <source>langVinfoCurrent</source>
        <translation>Ihre Version:</translation>
    </message>
    <message>
        <source>langVinfoDownload</source>
        <translation>Neue Version laden</translation>
    </message>
    <message>
        <source>langVinfoNewVersion</source>
        <translation>Aktuelle Version:</translation>
    </message>
    <message>
        <source>langVinfoProductInfoHelpTag</source>
        <translation>Versionshinweise anzeigen</translation>
    </message>
    <message>
        <source>langVinfoProductInfo</source>
        <translation>Informationen zur App</translation>
    </message>
    <message>
        <source>langAppUpdate</source>
        <translation>Nach Aktualisierung suchen</translation>
    </message>
    <message>
        <source>langCloseButton</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>langVersionsCheck1</source>
        <translation> Zu wenige Parameter für die Funktion CheckVersion()</translation>
    </message>
    <message>
        <source>langError</source>
        <translation>Fehler:</translation>
    </message>
    <message>
        <source>langVersionsCheck0</source>
        <translation>Sie haben die aktuelle Version</translation>
    </message>
    <message>
        <source>langVersionsCheck2</source>
        <translation> CheckVersion(): falsche URL oder Server nicht erreichbar</translation>
    </message>
    <message>
        <source>langVersionsCheck3</source>
        <translation> CheckUpdate(): ungültiges XML-Format der Versionsdatei oder Datei nicht verfügbar</translation>
    </message>
    <message>
        <source>langVersionsCheck4</source>
        <translation> CheckUpdate(): Syntaxfehler in der Versionsdatei. Datei nicht lesbar oder keine Versionsangaben vorhanden</translation>
    </message>
    <message>
        <source>langVersionsCheck5</source>
        <translation>Ihre App muss aktualisiert werden</translation>
    </message>
</context>
<context>
    <name>Notifications</name>
    <message>
        <source>langShow</source>
        <translation>Anzeigen</translation>
    </message>
</context>
<context>
    <name>CaptureTool</name>
    <message>
        <source>outputLeftOut</source>
        <translation>… %1 weitere Bytes der Ausgabe nicht angezeigt</translation>
    </message>
</context>
<!-- The platform's standard menus and commands of the menu bar, by item name. -->
<context>
    <name>MenuBar</name>
    <message>
        <source>FileMenu</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>FileQuit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>EditMenu</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>EditUndo</source>
        <translation>&amp;Rückgängig</translation>
    </message>
    <message>
        <source>EditCut</source>
        <translation>Aus&amp;schneiden</translation>
    </message>
    <message>
        <source>EditCopy</source>
        <translation>&amp;Kopieren</translation>
    </message>
    <message>
        <source>EditPaste</source>
        <translation>&amp;Einfügen</translation>
    </message>
    <message>
        <source>EditClear</source>
        <translation>&amp;Löschen</translation>
    </message>
    <message>
        <source>EditSelectAll</source>
        <translation>&amp;Alles auswählen</translation>
    </message>
</context>
</TS>
