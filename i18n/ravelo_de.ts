<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>ApiKeyPage</name>
    <message>
        <source>Connect to a Server</source>
        <translation>Mit einem Server verbinden</translation>
    </message>
    <message>
        <source>Connect to OpenAI</source>
        <translation>Mit OpenAI verbinden</translation>
    </message>
    <message>
        <source>Ravelo sends your text to the server you choose.
Servers on this computer usually need no key.</source>
        <translation>Ravelo sendet Ihren Text an den Server Ihrer Wahl.
Server auf diesem Computer brauchen meist keinen Schlüssel.</translation>
    </message>
    <message>
        <source>Ravelo uses the OpenAI API to process your text.
You&apos;ll need an API key to get started.</source>
        <translation>Ravelo verarbeitet Ihren Text über die OpenAI-API.
Zum Start brauchen Sie einen API-Schlüssel.</translation>
    </message>
    <message>
        <source>Another OpenAI-compatible server</source>
        <translation>Anderer OpenAI-kompatibler Server</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>API Key</source>
        <translation>API-Schlüssel</translation>
    </message>
    <message>
        <source>Get your API key from %1</source>
        <translation>API-Schlüssel erhalten Sie bei %1</translation>
    </message>
    <message>
        <source>API keys usually start with &quot;sk-&quot;</source>
        <translation>API-Schlüssel beginnen meist mit „sk-“</translation>
    </message>
</context>
<context>
    <name>AppDelegate</name>
    <message>
        <source>Error: %1</source>
        <translation>Fehler: %1</translation>
    </message>
    <message>
        <source>About Ravelo</source>
        <translation>Über Ravelo</translation>
    </message>
    <message>
        <source>Version %1 (%2)</source>
        <translation>Version %1 (%2)</translation>
    </message>
    <message>
        <source>AI-powered clipboard actions at your fingertips.</source>
        <translation>KI-Aktionen für die Zwischenablage, immer griffbereit.</translation>
    </message>
    <message>
        <source>Run “%1” on the copied text</source>
        <translation>„%1“ auf den kopierten Text anwenden</translation>
    </message>
</context>
<context>
    <name>AutostartEntry</name>
    <message>
        <source>Could not create the folder %1.</source>
        <translation>Der Ordner %1 konnte nicht angelegt werden.</translation>
    </message>
    <message>
        <source>Could not write %1: %2</source>
        <translation>%1 konnte nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>Could not remove %1: %2</source>
        <translation>%1 konnte nicht entfernt werden: %2</translation>
    </message>
</context>
<context>
    <name>AutostartToggle</name>
    <message>
        <source>Start Ravelo at login</source>
        <translation>Ravelo bei der Anmeldung starten</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>Ravelo needs a graphical session: neither DISPLAY nor WAYLAND_DISPLAY is set.
</source>
        <translation>Ravelo braucht eine grafische Sitzung: Weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt.
</translation>
    </message>
    <message>
        <source>ravelo: unknown option &apos;%1&apos; (see ravelo --help)
</source>
        <translation>ravelo: unbekannte Option „%1“ (siehe ravelo --help)
</translation>
    </message>
    <message>
        <source>Usage:
  ravelo                        start Ravelo in the tray (or open the preferences
                                of the instance that is already running)
  ravelo preferences            open the preferences of the running instance, or
                                start Ravelo and open them
  ravelo quit                   quit the running instance
  ravelo run N                  run prompt number N on the text read from standard
                                input and print the answer as it streams in
  ravelo run --custom TEXT      run TEXT as a one-off instruction the same way
  ravelo trigger                open the quick panel of the running instance, as a
                                double copy would (bind this to a desktop shortcut)
  ravelo --version              show the version
  ravelo --help                 show this help

Starting Ravelo (with or without &quot;preferences&quot;) also accepts Qt&apos;s standard options,
such as -platform xcb or -style Fusion.

Exit status of run: 0 when the answer arrived, 1 when the request failed,
2 when no prompt has that number or no API key is set.
Exit status of trigger and quit: 1 when Ravelo is not running.
</source>
        <translation>Aufruf:
  ravelo                        Ravelo im Infobereich starten (oder die
                                Einstellungen der laufenden Instanz öffnen)
  ravelo preferences            die Einstellungen der laufenden Instanz öffnen
                                oder Ravelo starten und sie öffnen
  ravelo quit                   die laufende Instanz beenden
  ravelo run N                  Prompt Nummer N auf den Text der Standardeingabe
                                anwenden und die Antwort laufend ausgeben
  ravelo run --custom TEXT      TEXT ebenso als einmalige Anweisung ausführen
  ravelo trigger                das Schnellpanel der laufenden Instanz öffnen,
                                wie es Doppelkopieren täte (für ein Tastenkürzel
                                des Desktops gedacht)
  ravelo --version              die Version anzeigen
  ravelo --help                 diese Hilfe anzeigen

Beim Start von Ravelo (mit oder ohne „preferences“) gelten auch die
Standardoptionen von Qt, etwa -platform xcb oder -style Fusion.

Exit-Status von run: 0, wenn die Antwort ankam, 1, wenn die Anfrage scheiterte,
2, wenn kein Prompt diese Nummer hat oder kein API-Schlüssel gesetzt ist.
Exit-Status von trigger und quit: 1, wenn Ravelo nicht läuft.
</translation>
    </message>
    <message>
        <source>ravelo: unknown command &apos;%1&apos;</source>
        <translation>ravelo: unbekannter Befehl „%1“</translation>
    </message>
    <message>
        <source>ravelo run: the custom instruction is empty</source>
        <translation>ravelo run: Die eigene Anweisung ist leer</translation>
    </message>
    <message>
        <source>usage: ravelo run N | ravelo run --custom TEXT</source>
        <translation>Aufruf: ravelo run N | ravelo run --custom TEXT</translation>
    </message>
    <message>
        <source>ravelo run: no prompt is numbered %1</source>
        <translation>ravelo run: Kein Prompt hat die Nummer %1</translation>
    </message>
    <message>
        <source>ravelo run: standard input cannot be read</source>
        <translation>ravelo run: Die Standardeingabe kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>Error: %1</source>
        <translation>Fehler: %1</translation>
    </message>
    <message>
        <source>ravelo %1: takes no arguments
</source>
        <translation>ravelo %1: nimmt keine Argumente an
</translation>
    </message>
    <message>
        <source>Ravelo is not running.
</source>
        <translation>Ravelo läuft nicht.
</translation>
    </message>
</context>
<context>
    <name>CompletionStream</name>
    <message>
        <source>The server %1 sent an answer larger than %2 MiB. It was not read.</source>
        <translation>Der Server %1 hat eine Antwort über %2 MiB gesendet. Sie wurde nicht gelesen.</translation>
    </message>
    <message>
        <source>The server %1 sent an event line longer than %2 MiB. The rest of the answer was not read.</source>
        <translation>Der Server %1 hat eine Ereigniszeile über %2 MiB gesendet. Der Rest der Antwort wurde nicht gelesen.</translation>
    </message>
    <message numerus="yes">
        <source>… (%1 bytes more)</source>
        <translation>
            <numerusform>… (%1 weiteres Byte)</numerusform>
            <numerusform>… (%1 weitere Bytes)</numerusform>
        </translation>
    </message>
    <message>
        <source>Not an HTTP response</source>
        <translation>Keine HTTP-Antwort</translation>
    </message>
</context>
<context>
    <name>FloatingPanelView</name>
    <message>
        <source>input</source>
        <translation>Eingabe</translation>
    </message>
    <message>
        <source>No text on clipboard</source>
        <translation>Kein Text in der Zwischenablage</translation>
    </message>
    <message numerus="yes">
        <source>… and %1 more character(s)</source>
        <translation>
            <numerusform>… und %1 weiteres Zeichen</numerusform>
            <numerusform>… und %1 weitere Zeichen</numerusform>
        </translation>
    </message>
    <message>
        <source>Press %1 — %2</source>
        <translation>%1 drücken — %2</translation>
    </message>
    <message>
        <source>ENTER</source>
        <translation>ENTER</translation>
    </message>
    <message>
        <source>Custom prompt</source>
        <translation>Eigener Prompt</translation>
    </message>
    <message>
        <source>Press Enter — Custom prompt</source>
        <translation>Enter drücken — Eigener Prompt</translation>
    </message>
    <message>
        <source>Send custom prompt (Enter)</source>
        <translation>Eigenen Prompt senden (Enter)</translation>
    </message>
    <message>
        <source>Save this custom prompt as a quick action</source>
        <translation>Diesen Prompt als Schnellaktion speichern</translation>
    </message>
    <message>
        <source>save prompt?</source>
        <translation>Prompt speichern?</translation>
    </message>
    <message>
        <source>output</source>
        <translation>Ausgabe</translation>
    </message>
    <message>
        <source>Select a prompt above to get started</source>
        <translation>Wählen Sie oben einen Prompt, um zu beginnen</translation>
    </message>
    <message>
        <source>Thinking…</source>
        <translation>Denkt nach…</translation>
    </message>
    <message>
        <source>Copy result to clipboard</source>
        <translation>Ergebnis in die Zwischenablage kopieren</translation>
    </message>
    <message>
        <source>Copy (%1)</source>
        <translation>Kopieren (%1)</translation>
    </message>
    <message>
        <source>Close (Esc)</source>
        <translation>Schließen (Esc)</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Send custom prompt</source>
        <translation>Eigenen Prompt senden</translation>
    </message>
    <message>
        <source>Saves this custom prompt as a quick action (%1)</source>
        <translation>Speichert diesen Prompt als Schnellaktion (%1)</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Opens the preferences (%1)</source>
        <translation>Öffnet die Einstellungen (%1)</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Einfügen</translation>
    </message>
    <message>
        <source>Paste the result where the text was copied from</source>
        <translation>Das Ergebnis dort einfügen, wo der Text kopiert wurde</translation>
    </message>
    <message>
        <source>paste</source>
        <translation>einfügen</translation>
    </message>
    <message>
        <source>Copied — press %1</source>
        <translation>Kopiert – %1 drücken</translation>
    </message>
</context>
<context>
    <name>GeneralTab</name>
    <message>
        <source>Server</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>Another OpenAI-compatible server</source>
        <translation>Anderer OpenAI-kompatibler Server</translation>
    </message>
    <message>
        <source>OpenAI-compatible server</source>
        <translation>OpenAI-kompatibler Server</translation>
    </message>
    <message>
        <source>OpenAI API</source>
        <translation>OpenAI-API</translation>
    </message>
    <message>
        <source>API Key</source>
        <translation>API-Schlüssel</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>Modell</translation>
    </message>
    <message>
        <source>Other model…</source>
        <translation>Anderes Modell…</translation>
    </message>
    <message>
        <source>Model ID</source>
        <translation>Modell-ID</translation>
    </message>
    <message>
        <source>Any model the server offers, e.g. llama3.1:8b</source>
        <translation>Jedes Modell, das der Server anbietet, z. B. llama3.1:8b</translation>
    </message>
    <message>
        <source>Input: %1</source>
        <translation>Eingabe: %1</translation>
    </message>
    <message>
        <source>Output: %1</source>
        <translation>Ausgabe: %1</translation>
    </message>
    <message>
        <source>Get your API key from %1</source>
        <translation>API-Schlüssel erhalten Sie bei %1</translation>
    </message>
    <message>
        <source>Prices are per 1M tokens (standard tier). A typical request uses ~500-1500 tokens.</source>
        <translation>Preise je 1 Mio. Tokens (Standardstufe). Eine typische Anfrage braucht ca. 500–1500 Tokens.</translation>
    </message>
    <message>
        <source>The API key is kept in the system keyring.</source>
        <translation>Der API-Schlüssel liegt im Schlüsselbund des Systems.</translation>
    </message>
    <message>
        <source>Reading the API key from the system keyring…</source>
        <translation>Der API-Schlüssel wird aus dem Schlüsselbund des Systems gelesen…</translation>
    </message>
    <message>
        <source>No system keyring is available: the API key is kept in %1, readable by you alone.</source>
        <translation>Kein Schlüsselbund des Systems verfügbar: Der API-Schlüssel liegt in %1, nur für Sie lesbar.</translation>
    </message>
</context>
<context>
    <name>GnomeCustomShortcut</name>
    <message>
        <source>GNOME&apos;s settings did not answer.</source>
        <translation>Die GNOME-Einstellungen haben nicht geantwortet.</translation>
    </message>
    <message>
        <source>GNOME&apos;s shortcuts cannot be changed: the program gsettings is missing (package libglib2.0-bin).</source>
        <translation>Die GNOME-Tastenkürzel lassen sich nicht ändern: Das Programm gsettings fehlt (Paket libglib2.0-bin).</translation>
    </message>
    <message>
        <source>GNOME&apos;s keyboard shortcut settings are not installed here (schema %1).</source>
        <translation>Die Einstellungen der GNOME-Tastenkürzel sind hier nicht installiert (Schema %1).</translation>
    </message>
    <message>
        <source>GNOME&apos;s shortcuts could not be changed: %1</source>
        <translation>Die GNOME-Tastenkürzel konnten nicht geändert werden: %1</translation>
    </message>
</context>
<context>
    <name>HotkeyConflict</name>
    <message>
        <source>%1 already runs “%2”.</source>
        <translation>%1 führt schon „%2“ aus.</translation>
    </message>
    <message>
        <source>%1 already opens the panel.</source>
        <translation>%1 öffnet schon das Panel.</translation>
    </message>
</context>
<context>
    <name>HotkeySettings</name>
    <message>
        <source>Not set</source>
        <translation>Nicht festgelegt</translation>
    </message>
    <message>
        <source>Invalid shortcut</source>
        <translation>Ungültiges Tastenkürzel</translation>
    </message>
    <message>
        <source>The hotkey is taken on the X11 display.</source>
        <translation>Das Tastenkürzel wird auf dem X11-Display belegt.</translation>
    </message>
    <message>
        <source>The hotkey goes through the desktop&apos;s global shortcuts, which may ask you to confirm it.</source>
        <translation>Das Tastenkürzel läuft über die globalen Kurzbefehle des Desktops, die Sie eventuell um Bestätigung bitten.</translation>
    </message>
    <message>
        <source>The hotkey goes through KDE&apos;s global shortcuts (System Settings, Shortcuts, Ravelo).</source>
        <translation>Das Tastenkürzel läuft über die globalen Kurzbefehle von KDE (Systemeinstellungen, Kurzbefehle, Ravelo).</translation>
    </message>
    <message>
        <source>This desktop gives Ravelo no hotkey of its own: bind the command &quot;ravelo trigger&quot; to a keyboard shortcut in the desktop&apos;s settings.</source>
        <translation>Dieser Desktop gibt Ravelo kein eigenes Tastenkürzel: Legen Sie in den Einstellungen des Desktops ein Tastenkürzel für den Befehl „ravelo trigger“ an.</translation>
    </message>
    <message>
        <source>GNOME opens the panel on %1 (Settings, Keyboard, Custom Shortcuts, &quot;Ravelo&quot;).</source>
        <translation>GNOME öffnet das Ravelo-Panel mit %1 (Einstellungen, Tastatur, Eigene Tastenkombinationen, „Ravelo“).</translation>
    </message>
    <message>
        <source>GNOME&apos;s shortcut &quot;Ravelo&quot; has other keys than %1: update it to use them.</source>
        <translation>Das GNOME-Tastenkürzel „Ravelo“ hat andere Tasten als %1: Aktualisieren Sie es, um diese zu verwenden.</translation>
    </message>
    <message>
        <source>GNOME has a shortcut &quot;Ravelo&quot; with keys of its own.</source>
        <translation>GNOME hat ein Tastenkürzel „Ravelo“ mit eigenen Tasten.</translation>
    </message>
    <message>
        <source>Add a GNOME shortcut that opens the panel on %1.</source>
        <translation>Fügen Sie ein GNOME-Tastenkürzel hinzu, das das Ravelo-Panel mit %1 öffnet.</translation>
    </message>
    <message>
        <source>Record a shortcut first, then add it to GNOME&apos;s keyboard shortcuts.</source>
        <translation>Nehmen Sie zuerst ein Tastenkürzel auf und fügen Sie es dann den GNOME-Tastenkürzeln hinzu.</translation>
    </message>
    <message>
        <source>GNOME&apos;s shortcut &quot;Ravelo&quot; runs another program than this Ravelo: update it to run this one.</source>
        <translation>Das GNOME-Tastenkürzel „Ravelo“ startet ein anderes Programm als dieses Ravelo: Aktualisieren Sie es, damit es dieses startet.</translation>
    </message>
</context>
<context>
    <name>HotkeyTab</name>
    <message>
        <source>Trigger Method</source>
        <translation>Auslöser</translation>
    </message>
    <message>
        <source>%1, C (double copy)</source>
        <translation>%1, C (Doppelkopieren)</translation>
    </message>
    <message>
        <source>Press %1 twice quickly to open the Ravelo panel.</source>
        <translation>Drücken Sie zweimal schnell %1, um das Ravelo-Panel zu öffnen.</translation>
    </message>
    <message>
        <source>Requires Accessibility permission.</source>
        <translation>Erfordert die Berechtigung für Bedienungshilfen.</translation>
    </message>
    <message>
        <source>Custom Global Hotkey</source>
        <translation>Eigenes globales Tastenkürzel</translation>
    </message>
    <message>
        <source>Shortcut:</source>
        <translation>Tastenkürzel:</translation>
    </message>
    <message>
        <source>Press keys…</source>
        <translation>Tasten drücken…</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Set a custom keyboard shortcut as an alternative trigger. Works alongside double-copy if both are enabled.</source>
        <translation>Legen Sie ein eigenes Tastenkürzel als weiteren Auslöser fest. Es funktioniert neben dem Doppelkopieren, wenn beide aktiviert sind.</translation>
    </message>
    <message>
        <source>Request Accessibility Permission</source>
        <translation>Berechtigung für Bedienungshilfen anfordern</translation>
    </message>
    <message>
        <source>Ravelo needs Accessibility access to detect global keyboard shortcuts.</source>
        <translation>Ravelo braucht Zugriff auf die Bedienungshilfen, um globale Tastenkürzel zu erkennen.</translation>
    </message>
    <message>
        <source>Shortcut: %1</source>
        <translation>Tastenkürzel: %1</translation>
    </message>
    <message>
        <source>Update GNOME Shortcut</source>
        <translation>GNOME-Tastenkürzel aktualisieren</translation>
    </message>
    <message>
        <source>Add to GNOME Shortcuts</source>
        <translation>Zu GNOME-Tastenkürzeln hinzufügen</translation>
    </message>
    <message>
        <source>Remove from GNOME</source>
        <translation>Aus GNOME entfernen</translation>
    </message>
</context>
<context>
    <name>HowItWorksPage</name>
    <message>
        <source>How It Works</source>
        <translation>So funktioniert es</translation>
    </message>
    <message>
        <source>Copy some text</source>
        <translation>Text kopieren</translation>
    </message>
    <message>
        <source>Select and copy (%1) any text -- a message, email, note, anything.</source>
        <translation>Markieren und kopieren (%1) Sie einen beliebigen Text – eine Nachricht, E-Mail, Notiz, was auch immer.</translation>
    </message>
    <message>
        <source>Press %1 again</source>
        <translation>%1 noch einmal drücken</translation>
    </message>
    <message>
        <source>Quickly press %1 a second time. The Ravelo panel appears.</source>
        <translation>Drücken Sie schnell ein zweites Mal %1. Das Ravelo-Panel erscheint.</translation>
    </message>
    <message>
        <source>Pick an action</source>
        <translation>Aktion wählen</translation>
    </message>
    <message>
        <source>Press a number key or click a button. The AI result appears instantly.</source>
        <translation>Drücken Sie eine Zifferntaste oder klicken Sie auf eine Schaltfläche. Das KI-Ergebnis erscheint sofort.</translation>
    </message>
</context>
<context>
    <name>KGlobalAccelHotkey</name>
    <message>
        <source>Open the Ravelo panel</source>
        <translation>Das Ravelo-Panel öffnen</translation>
    </message>
</context>
<context>
    <name>KeyNames</name>
    <message>
        <source>Return</source>
        <translation>Return</translation>
    </message>
    <message>
        <source>Tab</source>
        <translation>Tab</translation>
    </message>
    <message>
        <source>Space</source>
        <translation>Leertaste</translation>
    </message>
    <message>
        <source>Key%1</source>
        <translation>Taste %1</translation>
    </message>
    <message>
        <source>Ctrl</source>
        <translation>Strg</translation>
    </message>
    <message>
        <source>Shift</source>
        <translation>Umschalt</translation>
    </message>
    <message>
        <source>Alt</source>
        <translation>Alt</translation>
    </message>
    <message>
        <source>Super</source>
        <translation>Super</translation>
    </message>
</context>
<context>
    <name>ModelCatalogue</name>
    <message>
        <source>%1  —  %2 in / %3 out</source>
        <translation>%1  —  %2 Eingabe / %3 Ausgabe</translation>
    </message>
    <message>
        <source>Cheapest. Great for simple tasks like translation and grammar fixes.</source>
        <translation>Am günstigsten. Ideal für einfache Aufgaben wie Übersetzungen und Grammatikkorrekturen.</translation>
    </message>
    <message>
        <source>Very affordable. Good balance of speed and quality.</source>
        <translation>Sehr günstig. Gute Balance aus Geschwindigkeit und Qualität.</translation>
    </message>
    <message>
        <source>Mid-range. Better reasoning than Nano at a low cost.</source>
        <translation>Mittelklasse. Denkt besser als Nano, bei geringen Kosten.</translation>
    </message>
    <message>
        <source>Powerful. Best for complex rewrites and nuanced explanations.</source>
        <translation>Leistungsstark. Am besten für komplexe Umformulierungen und differenzierte Erklärungen.</translation>
    </message>
    <message>
        <source>Premium. Highest quality for demanding tasks.</source>
        <translation>Premium. Höchste Qualität für anspruchsvolle Aufgaben.</translation>
    </message>
</context>
<context>
    <name>OnboardingView</name>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Get Started</source>
        <translation>Los geht’s</translation>
    </message>
    <message>
        <source>Page %1 of %2</source>
        <translation>Seite %1 von %2</translation>
    </message>
</context>
<context>
    <name>OpenAIClient</name>
    <message>
        <source>the server</source>
        <translation>der Server</translation>
    </message>
    <message>
        <source>Could not connect to %1: the connection was refused. Is the server running?</source>
        <translation>Keine Verbindung zu %1: Die Verbindung wurde abgelehnt. Läuft der Server?</translation>
    </message>
    <message>
        <source>The server %1 closed the connection before the answer was complete.</source>
        <translation>Der Server %1 hat die Verbindung geschlossen, bevor die Antwort vollständig war.</translation>
    </message>
    <message>
        <source>The server %1 could not be found. Check the address and your connection.</source>
        <translation>Der Server %1 wurde nicht gefunden. Prüfen Sie die Adresse und Ihre Verbindung.</translation>
    </message>
    <message>
        <source>The request to %1 timed out.</source>
        <translation>Die Anfrage an %1 hat zu lange gedauert.</translation>
    </message>
    <message>
        <source>A secure connection to %1 could not be established (TLS): %2</source>
        <translation>Eine sichere Verbindung zu %1 konnte nicht aufgebaut werden (TLS): %2</translation>
    </message>
    <message>
        <source>The network is not available.</source>
        <translation>Das Netzwerk ist nicht verfügbar.</translation>
    </message>
    <message>
        <source>The request to %1 failed: %2</source>
        <translation>Die Anfrage an %1 ist fehlgeschlagen: %2</translation>
    </message>
    <message>
        <source>The proxy %1 refused the connection. Is it running? Check the proxy settings (https_proxy, http_proxy, no_proxy).</source>
        <translation>Der Proxy %1 hat die Verbindung abgelehnt. Läuft er? Prüfen Sie die Proxy-Einstellungen (https_proxy, http_proxy, no_proxy).</translation>
    </message>
    <message>
        <source>The proxy %1 refused the connection to %2.</source>
        <translation>Der Proxy %1 hat die Verbindung zu %2 abgelehnt.</translation>
    </message>
    <message>
        <source>The proxy %1 requires authentication. Put the user name and password in the proxy address (http://user:password@host:port).</source>
        <translation>Der Proxy %1 verlangt eine Anmeldung. Geben Sie Benutzername und Passwort in der Proxy-Adresse an (http://user:password@host:port).</translation>
    </message>
    <message>
        <source>The proxy %1 requires authentication and did not accept the user name and password given.</source>
        <translation>Der Proxy %1 verlangt eine Anmeldung und hat den angegebenen Benutzernamen und das Passwort nicht akzeptiert.</translation>
    </message>
    <message>
        <source>The proxy %1 could not be found. Check the proxy settings.</source>
        <translation>Der Proxy %1 wurde nicht gefunden. Prüfen Sie die Proxy-Einstellungen.</translation>
    </message>
    <message>
        <source>The proxy %1 closed the connection before the tunnel to %2 was open.</source>
        <translation>Der Proxy %1 hat die Verbindung geschlossen, bevor der Tunnel zu %2 offen war.</translation>
    </message>
    <message>
        <source>The proxy %1 did not answer in time.</source>
        <translation>Der Proxy %1 hat nicht rechtzeitig geantwortet.</translation>
    </message>
    <message>
        <source>The proxy %1 failed to open a tunnel to %2: %3</source>
        <translation>Der Proxy %1 konnte keinen Tunnel zu %2 öffnen: %3</translation>
    </message>
    <message>
        <source>The server %1 closed the connection before the answer was complete (%2 of %3 bytes).</source>
        <translation>Der Server %1 hat die Verbindung geschlossen, bevor die Antwort vollständig war (%2 von %3 Bytes).</translation>
    </message>
    <message>
        <source>The server %1 sent a damaged answer: its chunked framing is broken.</source>
        <translation>Der Server %1 hat eine beschädigte Antwort gesendet: Ihre Chunk-Kodierung ist fehlerhaft.</translation>
    </message>
    <message>
        <source>The server %1 sent a damaged answer: its Content-Length cannot be read.</source>
        <translation>Der Server %1 hat eine beschädigte Antwort gesendet: Ihre Content-Length ist unlesbar.</translation>
    </message>
    <message>
        <source>The server %1 sent a response head longer than 64 KiB.</source>
        <translation>Der Server %1 hat einen Antwortkopf über 64 KiB gesendet.</translation>
    </message>
    <message>
        <source>The server %1 sent a compressed answer (%2) although an uncompressed one was asked for.</source>
        <translation>Der Server %1 hat eine komprimierte Antwort (%2) gesendet, obwohl eine unkomprimierte angefordert war.</translation>
    </message>
    <message>
        <source>the answer is not HTTP</source>
        <translation>die Antwort ist kein HTTP</translation>
    </message>
    <message>
        <source>The API key contains a line break or another control character. Enter it again in Preferences without it.</source>
        <translation>Der API-Schlüssel enthält einen Zeilenumbruch oder ein anderes Steuerzeichen. Geben Sie ihn in den Einstellungen ohne dieses erneut ein.</translation>
    </message>
</context>
<context>
    <name>OpenAIError</name>
    <message>
        <source>HTTP %1: %2</source>
        <translation>HTTP %1: %2</translation>
    </message>
    <message>
        <source>Decoding error: %1</source>
        <translation>Fehler beim Dekodieren: %1</translation>
    </message>
    <message>
        <source>No OpenAI API key configured. Open Preferences to set one.</source>
        <translation>Kein OpenAI-API-Schlüssel eingerichtet. Öffnen Sie die Einstellungen, um einen festzulegen.</translation>
    </message>
    <message>
        <source>Invalid API URL.</source>
        <translation>Ungültige API-URL.</translation>
    </message>
</context>
<context>
    <name>PermissionPage</name>
    <message>
        <source>You&apos;re All Set!</source>
        <translation>Alles bereit!</translation>
    </message>
    <message>
        <source>One More Thing</source>
        <translation>Noch eine Sache</translation>
    </message>
    <message>
        <source>Ravelo is ready to go.
Look for the bolt icon in your tray.</source>
        <translation>Ravelo ist startklar.
Sie finden das Blitzsymbol im Infobereich.</translation>
    </message>
    <message>
        <source>Ravelo is ready to go.
This desktop shows no tray, so there is no bolt icon.</source>
        <translation>Ravelo ist startklar.
Dieser Desktop hat keinen Infobereich, daher gibt es kein Blitzsymbol.</translation>
    </message>
    <message>
        <source>Find Ravelo in your tray</source>
        <translation>Ravelo im Infobereich finden</translation>
    </message>
    <message>
        <source>Start Ravelo again for Preferences</source>
        <translation>Für die Einstellungen Ravelo erneut starten</translation>
    </message>
    <message>
        <source>Click the bolt icon for Preferences or to quit.</source>
        <translation>Klicken Sie auf das Blitzsymbol für die Einstellungen oder zum Beenden.</translation>
    </message>
    <message>
        <source>Or run &quot;ravelo preferences&quot;; &quot;ravelo quit&quot; quits Ravelo.</source>
        <translation>Oder führen Sie „ravelo preferences“ aus; „ravelo quit“ beendet Ravelo.</translation>
    </message>
    <message>
        <source>Ravelo needs Accessibility permission to detect
the %1+C shortcut globally.</source>
        <translation>Ravelo braucht die Berechtigung für Bedienungshilfen, um
das Tastenkürzel %1+C systemweit zu erkennen.</translation>
    </message>
    <message>
        <source>Grant Accessibility Access</source>
        <translation>Zugriff auf Bedienungshilfen erlauben</translation>
    </message>
    <message>
        <source>System Settings will open.
Add Ravelo to the Accessibility list and toggle it on.</source>
        <translation>Die Systemeinstellungen öffnen sich.
Fügen Sie Ravelo der Liste der Bedienungshilfen hinzu und schalten Sie es ein.</translation>
    </message>
</context>
<context>
    <name>PortalGlobalShortcuts</name>
    <message>
        <source>Open the Ravelo panel</source>
        <translation>Das Ravelo-Panel öffnen</translation>
    </message>
</context>
<context>
    <name>PromptEditorInline</name>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>New Prompt</source>
        <translation>Neuer Prompt</translation>
    </message>
    <message>
        <source>Edit Prompt</source>
        <translation>Prompt bearbeiten</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Titel</translation>
    </message>
    <message>
        <source>System Prompt</source>
        <translation>System-Prompt</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Hotkey:</source>
        <translation>Tastenkürzel:</translation>
    </message>
    <message>
        <source>Press keys…</source>
        <translation>Tasten drücken…</translation>
    </message>
    <message>
        <source>Not set</source>
        <translation>Nicht festgelegt</translation>
    </message>
    <message>
        <source>Hotkey: %1</source>
        <translation>Tastenkürzel: %1</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Pressing it anywhere opens the panel with the copied text and runs this prompt at once.</source>
        <translation>Wo immer Sie es drücken, öffnet es das Panel mit dem kopierten Text und führt diesen Prompt sofort aus.</translation>
    </message>
    <message>
        <source>This desktop gives Ravelo no hotkeys of its own: the hotkey is kept, but pressing it does nothing here.</source>
        <translation>Dieser Desktop gibt Ravelo keine eigenen Tastenkürzel: Das Kürzel bleibt gespeichert, bewirkt hier aber nichts.</translation>
    </message>
</context>
<context>
    <name>PromptRow</name>
    <message>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>%1. %2</source>
        <translation>%1. %2</translation>
    </message>
    <message>
        <source>Edit %1</source>
        <translation>%1 bearbeiten</translation>
    </message>
    <message>
        <source>Delete %1</source>
        <translation>%1 löschen</translation>
    </message>
    <message>
        <source>Hotkey: %1</source>
        <translation>Tastenkürzel: %1</translation>
    </message>
</context>
<context>
    <name>PromptsTab</name>
    <message>
        <source>Add Prompt</source>
        <translation>Prompt hinzufügen</translation>
    </message>
    <message>
        <source>Reset to Defaults</source>
        <translation>Auf Standard zurücksetzen</translation>
    </message>
    <message>
        <source>Prompts</source>
        <translation>Prompts</translation>
    </message>
</context>
<context>
    <name>RaveloApp</name>
    <message>
        <source>About Ravelo</source>
        <translation>Über Ravelo</translation>
    </message>
    <message>
        <source>Preferences…</source>
        <translation>Einstellungen…</translation>
    </message>
    <message>
        <source>Show Onboarding…</source>
        <translation>Einführung zeigen…</translation>
    </message>
    <message>
        <source>Quit Ravelo</source>
        <translation>Ravelo beenden</translation>
    </message>
    <message>
        <source>Ravelo: this desktop shows no tray icons yet; the bolt appears as soon as a tray starts. Meanwhile &quot;ravelo preferences&quot; (or starting Ravelo again) opens its preferences, &quot;ravelo trigger&quot; the panel, and &quot;ravelo quit&quot; quits it.
</source>
        <translation>Ravelo: Dieser Desktop zeigt noch keinen Infobereich; der Blitz erscheint, sobald einer startet. Bis dahin öffnet „ravelo preferences“ (oder ein erneuter Start von Ravelo) die Einstellungen, „ravelo trigger“ das Panel, und „ravelo quit“ beendet Ravelo.
</translation>
    </message>
</context>
<context>
    <name>ServerForm</name>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>Server address</source>
        <translation>Serveradresse</translation>
    </message>
    <message>
        <source>API Key</source>
        <translation>Schlüssel</translation>
    </message>
    <message>
        <source>Optional: local servers usually need none</source>
        <translation>Optional: Lokale Server brauchen meist keinen</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>Modell</translation>
    </message>
    <message>
        <source>Test connection</source>
        <translation>Verbindung testen</translation>
    </message>
    <message>
        <source>Connecting…</source>
        <translation>Verbinde…</translation>
    </message>
</context>
<context>
    <name>ServerModels</name>
    <message>
        <source>The server %1 answered, but not with a list of models.</source>
        <translation>Der Server %1 hat geantwortet, aber nicht mit einer Liste von Modellen.</translation>
    </message>
    <message>
        <source>Connected to %1: no models.</source>
        <translation>Verbunden mit %1: keine Modelle.</translation>
    </message>
    <message numerus="yes">
        <source>Connected to %1: %n model(s) (%2).</source>
        <translation>
            <numerusform>Verbunden mit %1: %n Modell (%2).</numerusform>
            <numerusform>Verbunden mit %1: %n Modelle (%2).</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>SettingsView</name>
    <message>
        <source>General</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source>Prompts</source>
        <translation>Prompts</translation>
    </message>
    <message>
        <source>Hotkey</source>
        <translation>Tastenkürzel</translation>
    </message>
</context>
<context>
    <name>SettingsWindow</name>
    <message>
        <source>Ravelo Preferences</source>
        <translation>Ravelo-Einstellungen</translation>
    </message>
</context>
<context>
    <name>WelcomePage</name>
    <message>
        <source>Welcome to Ravelo</source>
        <translation>Willkommen bei Ravelo</translation>
    </message>
    <message>
        <source>Your clipboard, supercharged with AI.</source>
        <translation>Ihre Zwischenablage, beflügelt von KI.</translation>
    </message>
    <message>
        <source>Copy text from anywhere</source>
        <translation>Text aus jeder Anwendung kopieren</translation>
    </message>
    <message>
        <source>Press %1 twice to open Ravelo</source>
        <translation>Zweimal %1 drücken, um Ravelo zu öffnen</translation>
    </message>
    <message>
        <source>Translate, fix grammar, or transform instantly</source>
        <translation>Sofort übersetzen, Grammatik korrigieren oder umformen</translation>
    </message>
</context>
<context>
    <name>ravelo::PromptRun</name>
    <message>
        <source>⚠️ No API key set. Open Preferences (%1) to add your OpenAI API key.</source>
        <translation>⚠️ Kein API-Schlüssel gesetzt. Öffnen Sie die Einstellungen (%1), um Ihren OpenAI-API-Schlüssel einzutragen.</translation>
    </message>
    <message>
        <source>The server sent no answer.</source>
        <translation>Der Server hat keine Antwort gesendet.</translation>
    </message>
</context>
</TS>
