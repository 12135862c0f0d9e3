/*
 * Gives the UTF-8 text to speak or show for a message in a language. The texts sit in one constant
 * table where position i holds the message of value i; compile-time checks keep it so, and lookups
 * index it directly. A language without its own row gets the entry's fallback. Other functions
 * turn plain numbers, such as menu items, operating modes and edge masks, into messages, or put a
 * number into a looked-up text. A separate converter turns UTF-8 into Windows-1252 bytes and
 * refuses the whole text if one character has no byte there.
 */
#include "base/Catalogue.h"

#include <array>
#include <cstdint>
#include <span>

#include "base/Language.h"

namespace pagora {
namespace {

// A row left out (nullptr) means that language takes the fallback.
constexpr const char* N = nullptr;

// One message with its texts. A row can be in three states: a text, which is used; nullptr, which
// gives the fallback; and an empty string, which is a text of its own and means that nothing is
// said. SuperResolutionOn uses the last for Dutch, so Dutch users hear nothing there and not the
// English sentence.
struct Entry {
  // Lookups go by position and do not read this field. It is there for the compile-time order
  // check, which compares it with the entry's index.
  Message message;
  // Lookups choose by the rows alone and do not consult this mark; MessageCoverage only hands it
  // on. When a row is added or removed, the mark has to be changed by hand to match:
  // StandardModeOn has only N rows and is SameInEveryLanguage, while BottomMayBeClipped has some
  // of each and is FallbackWhereMissing.
  Coverage coverage;
  // In the order of Languages(), which is the order of the bits: English 1,
  // French 4, German 8, Italian 16, Spanish 32, Portuguese 64, Swedish 128,
  // Danish 256, Norwegian 512, Dutch 1024, Finnish 2048.
  std::array<const char*, 11> rows;
  // Must not be null, because it is turned into a std::string without a test. Where nothing should
  // be said it is an empty string, as for ContrastMaximizeOn. It need not equal the English row:
  // LightLevel has "light level is %d" in English and "low light level %d" here.
  const char* fallback;
};

// To add a message, put its entry at the position of its enum value. Take care with the commas:
// neighbouring literals join, so a comma lost between two rows merges two languages, moves the
// later ones up by one and leaves the last row null, and all of this compiles. SelectCamera and
// LightLevel need "%d" in each row, or the number is not spoken. The SecondsSuffix rows keep their
// leading space, because the number is put directly before them.
constexpr Entry kEntries[] = {
    // Spoken once when the program is first activated in accessible mode.
    {Message::Ready, Coverage::AllLanguages,
     {"Ready", "Prêt", "Bereit", "Pronto", "Listo", "Pronto", "Klar", "Klar", "Klar", "Klaar",
      "Valmis"},
     "Ready"},

    // Ctrl+Q, the mode switched to.
    {Message::GraphicalMode, Coverage::AllLanguages,
     {"Graphical Mode", "mode graphique", "grafischen Modus", "Modalità grafica",
      "el modo gráfico", "Modo gráfica", "grafiskt läge", "grafisk tilstand", "grafisk Mode",
      "grafische modus", "graafinen tila"},
     "Graphical Mode"},
    {Message::AccessibleMode, Coverage::AllLanguages,
     {"Accessible Mode", "mode Accessible à", "Accessible Modus", "Modalità accessibile",
      "Modo accesible", "Modo acessível", "hjälpmedelsläget", "handicapvenlige tilstand",
      "tilgjengelig Mode", "toegankelijk Mode", "Esteetön tila"},
     "Accessible Mode"},

    // F1, before the scanner or the camera takes the page.
    {Message::ReadFromScanner, Coverage::AllLanguages,
     {"reed from scanner", "lire du scanner", "Lesen von scanner", "letto da scanner",
      "leer desde escáner", "leitura do scanner", "läsa från skanner", "Læs fra scanner",
      "Les fra skanner", "lezen van scanner", "Lue skanneri"},
     "reed from scanner"},
    {Message::ReadFromDocumentCamera, Coverage::AllLanguages,
     {"reed from document camera", "Lire de l'appareil photo de document",
      "Lesen Sie von Dokumentkamera", "Leggere dalla macchina fotografica di documento",
      "Lea de la cámara de documento", "Leia de câmera de documento", "Läs från dokumentkamera",
      "Læs fra dokumentkamera", "Les fra dokumentfotoapparat", "Lees van documentfototoestel",
      "Lue dokumenttikamerasta"},
     "reed from document camera"},

    // F11, read aloud after the help document opens.
    {Message::KeyboardCommandsHelp, Coverage::AllLanguages,
     {"Pagora Keyboard Commands F1 - Scan, OCR and Read Document F2 - Pause or Resume Text To "
      "Speech F3 - Select Between Document Camera or TWAIN Scanner F5 - Save the Pages Read as a Talking Book F6 - Select "
      "Operating Mode - "
      "Standard, Straighten Columns, Neural Warp, Turbo Mode F7 - Select Camera F8 - Select "
      "Capture Delay Timer for Image Capture - Default is 10 seconds F9 - Select Language F11 - "
      "Help F12 - Shutdown",
      "Commandes clavier Pagora F1 - Numériser, OCR et lire le document F2 - Mettre en pause ou "
      "reprendre la synthèse vocale F3 - Choisir entre la caméra de documents ou le scanner "
      "TWAIN F5 - Enregistrer les pages lues comme livre audio F6 - Sélectionner le mode de fonctionnement - Standard, Redresser les colonnes, "
      "Neural Warp, Mode Turbo F7 - Sélectionner la caméra F8 - Sélectionner le délai de capture "
      "d'image - La valeur par défaut est de 10 secondes F9 - Sélectionner la langue F11 - Aide "
      "F12 - Arrêt",
      "Pagora Tastaturbefehle F1 - Dokument scannen, erkennen und vorlesen F2 - Sprachausgabe "
      "anhalten oder fortsetzen F3 - Zwischen Dokumentenkamera und TWAIN-Scanner wählen F5 - Gelesene Seiten als Hörbuch "
      "speichern F6 - "
      "Betriebsart wählen - Standard, Spalten begradigen, Neural Warp, Turbo-Modus F7 - Kamera "
      "wählen F8 - Verzögerung für die Bildaufnahme wählen - Standard sind 10 Sekunden F9 - "
      "Sprache wählen F11 - Hilfe F12 - Beenden",
      "Comandi da tastiera di Pagora F1 - Acquisisci, esegui l'OCR e leggi il documento F2 - "
      "Metti in pausa o riprendi la sintesi vocale F3 - Scegli tra fotocamera per documenti o "
      "scanner TWAIN F5 - Salva le pagine lette come audiolibro F6 - Seleziona la modalità operativa - Standard, Raddrizza colonne, Neural "
      "Warp, Modalità Turbo F7 - Seleziona la fotocamera F8 - Seleziona il ritardo di "
      "acquisizione dell'immagine - Il valore predefinito è 10 secondi F9 - Seleziona la lingua "
      "F11 - Aiuto F12 - Chiudi",
      "Comandos de teclado de Pagora F1 - Escanear, aplicar OCR y leer el documento F2 - Pausar "
      "o reanudar la lectura en voz alta F3 - Elegir entre cámara de documentos o escáner TWAIN "
      "F5 - Guardar lo leído como audiolibro F6 - Seleccionar el modo de funcionamiento - Estándar, Enderezar columnas, Neural Warp, "
      "Modo Turbo F7 - Seleccionar la cámara F8 - Seleccionar el retardo de captura de imagen - "
      "El valor predeterminado es de 10 segundos F9 - Seleccionar idioma F11 - Ayuda F12 - "
      "Cerrar",
      "Comandos de teclado do Pagora F1 - Digitalizar, fazer OCR e ler o documento F2 - Pausar "
      "ou retomar a leitura em voz alta F3 - Escolher entre câmera de documentos ou scanner "
      "TWAIN F5 - Salvar as páginas lidas como audiolivro F6 - Selecionar o modo de operação - Padrão, Endireitar colunas, Neural Warp, Modo "
      "Turbo F7 - Selecionar a câmera F8 - Selecionar o atraso de captura da imagem - O padrão "
      "é 10 segundos F9 - Selecionar idioma F11 - Ajuda F12 - Fechar",
      "Pagora tangentbordskommandon F1 - Skanna, tolka och läs upp dokumentet F2 - Pausa eller "
      "fortsätt talsyntesen F3 - Välj mellan dokumentkamera och TWAIN-skanner F5 - Spara de lästa sidorna som talbok F6 - Välj "
      "driftläge - Standard, Räta kolumner, Neural Warp, Turboläge F7 - Välj kamera F8 - Välj "
      "fördröjning för bildtagningen - Standard är 10 sekunder F9 - Välj språk F11 - Hjälp F12 "
      "- Avsluta",
      "Pagora tastaturkommandoer F1 - Scan, genkend og læs dokumentet op F2 - Sæt oplæsningen "
      "på pause eller genoptag den F3 - Vælg mellem dokumentkamera og TWAIN-scanner F5 - Gem de læste sider som lydbog F6 - Vælg "
      "driftstilstand - Standard, Ret kolonner, Neural Warp, Turbotilstand F7 - Vælg kamera F8 "
      "- Vælg forsinkelse for billedoptagelse - Standard er 10 sekunder F9 - Vælg sprog F11 - "
      "Hjælp F12 - Afslut",
      "Pagora tastaturkommandoer F1 - Skann, gjenkjenn og les opp dokumentet F2 - Sett "
      "opplesningen på pause eller fortsett F3 - Velg mellom dokumentkamera og TWAIN-skanner F5 - Lagre de leste sidene som lydbok F6 "
      "- Velg driftsmodus - Standard, Rett kolonner, Neural Warp, Turbomodus F7 - Velg kamera F8 "
      "- Velg forsinkelse for bildeopptak - Standard er 10 sekunder F9 - Velg språk F11 - Hjelp "
      "F12 - Avslutt",
      "Pagora-toetsenbordopdrachten F1 - Document scannen, herkennen en voorlezen F2 - Spraak "
      "pauzeren of hervatten F3 - Kiezen tussen documentcamera en TWAIN-scanner F5 - Gelezen pagina's opslaan als "
      "gesproken boek F6 - Werkmodus "
      "kiezen - Standaard, Kolommen rechtzetten, Neural Warp, Turbomodus F7 - Camera kiezen F8 - "
      "Vertraging voor het vastleggen kiezen - Standaard is 10 seconden F9 - Taal kiezen F11 - "
      "Help F12 - Afsluiten",
      "Pagoran näppäinkomennot F1 - Skannaa, tunnista ja lue asiakirja F2 - Keskeytä tai jatka "
      "puhetta F3 - Valitse dokumenttikameran ja TWAIN-skannerin välillä F5 - Tallenna luetut sivut äänikirjaksi F6 - "
      "Valitse "
      "toimintatila - Vakio, Suorista sarakkeet, Neural Warp, Turbotila F7 - Valitse kamera F8 - "
      "Valitse kuvanoton viive - Oletus on 10 sekuntia F9 - Valitse kieli F11 - Ohje F12 - "
      "Lopeta"},
     "Pagora Keyboard Commands F1 - Scan, OCR and Read Document F2 - Pause or Resume Text To "
     "Speech F3 - Select Between Document Camera or TWAIN Scanner F5 - Save the Pages Read as a Talking Book F6 - Select "
      "Operating Mode - "
     "Standard, Straighten Columns, Neural Warp, Turbo Mode F7 - Select Camera F8 - Select "
     "Capture Delay Timer for Image Capture - Default is 10 seconds F9 - Select Language F11 - "
     "Help F12 - Shutdown"},

    // Mouse menu item 0: scan, recognise and read.
    {Message::MouseMenuScanOcrAndRead, Coverage::AllLanguages,
     {"Scan an image from the document camera, OCR the image, and read the OCR Output",
      "Numérisez une image à partir de la caméra de documents, OCR l'image et lisez la sortie OCR",
      "Ein Bild mit der Dokumentenkamera scannen, die Texterkennung ausführen und den erkannten "
      "Text vorlesen",
      "Acquisisci un'immagine dalla fotocamera per documenti, esegui l'OCR dell'immagine e leggi "
      "il testo riconosciuto",
      "Escanear una imagen con la cámara de documentos, aplicar OCR a la imagen y leer el texto "
      "reconocido",
      "Digitalizar uma imagem da câmera de documentos, fazer o OCR da imagem e ler o texto "
      "reconhecido",
      "Skanna en bild från dokumentkameran, tolka bilden med OCR och läs upp den igenkända texten",
      "Scan et billede fra dokumentkameraet, kør tekstgenkendelse på billedet, og læs den "
      "genkendte tekst op",
      "Skann et bilde fra dokumentkameraet, kjør tekstgjenkjenning på bildet og les opp den "
      "gjenkjente teksten",
      "Scan een afbeelding met de documentcamera, voer OCR uit op de afbeelding en lees de "
      "herkende tekst voor",
      "Skannaa kuva dokumenttikameralla, tunnista kuvan teksti ja lue tunnistettu teksti ääneen"},
     "Scan an image from the document camera, OCR the image, and read the OCR Output"},

    // Mouse menu item 1: save the reading to the MP3 player.
    {Message::MouseMenuSaveToPlayer, Coverage::AllLanguages,
     {"Convert the OCR Text To Speech to an MP3 audio or text file and copy it to an MP3 player "
      "or flash drive",
      "Convertissez l'OCR Text To Speech en un fichier audio ou texte MP3 et copiez-le sur un "
      "lecteur MP3 ou un lecteur flash",
      "Den erkannten Text in Sprache umwandeln, als MP3-Audiodatei oder Textdatei speichern und "
      "auf einen MP3-Player oder USB-Stick kopieren",
      "Converti il testo OCR in voce in un file audio MP3 o in un file di testo e copialo su un "
      "lettore MP3 o su una chiavetta USB",
      "Convertir el texto OCR en voz en un archivo de audio MP3 o de texto y copiarlo a un "
      "reproductor de MP3 o a una memoria USB",
      "Converter o texto do OCR em fala em um arquivo de áudio MP3 ou de texto e copiá-lo para "
      "um MP3 player ou pen drive",
      "Omvandla OCR-texten till tal i en MP3-ljudfil eller textfil och kopiera den till en "
      "MP3-spelare eller ett USB-minne",
      "Konverter OCR-teksten til tale i en MP3-lydfil eller tekstfil, og kopier den til en "
      "MP3-afspiller eller et USB-drev",
      "Gjør OCR-teksten om til tale i en MP3-lydfil eller tekstfil og kopier den til en "
      "MP3-spiller eller minnepinne",
      "Zet de OCR-tekst om naar spraak in een MP3-audiobestand of tekstbestand en kopieer het "
      "naar een MP3-speler of USB-stick",
      "Muunna tunnistettu teksti puheeksi MP3-äänitiedostoon tai tekstitiedostoon ja kopioi se "
      "MP3-soittimeen tai USB-muistiin"},
     "Convert the OCR Text To Speech to an MP3 audio or text file and copy it to an MP3 player "
     "or flash drive"},

    // Mouse menu item 2: next operating mode.
    {Message::MouseMenuSelectOperatingMode, Coverage::AllLanguages,
     {"Select Operating Mode - Standard, Straighten Columns, Neural Warp, Turbo Mode",
      "Sélectionnez le mode de fonctionnement - Standard, Redresser les colonnes, Neural Warp, "
      "Mode Turbo",
      "Betriebsart wählen - Standard, Spalten begradigen, Neural Warp, Turbo-Modus",
      "Seleziona la modalità operativa - Standard, Raddrizza colonne, Neural Warp, Modalità Turbo",
      "Seleccionar el modo de funcionamiento - Estándar, Enderezar columnas, Neural Warp, Modo "
      "Turbo",
      "Selecionar o modo de operação - Padrão, Endireitar colunas, Neural Warp, Modo Turbo",
      "Välj driftläge - Standard, Räta kolumner, Neural Warp, Turboläge",
      "Vælg driftstilstand - Standard, Ret kolonner, Neural Warp, Turbotilstand",
      "Velg driftsmodus - Standard, Rett kolonner, Neural Warp, Turbomodus",
      "Kies de werkmodus - Standaard, Kolommen rechtzetten, Neural Warp, Turbomodus",
      "Valitse toimintatila - Vakio, Suorista sarakkeet, Neural Warp, Turbotila"},
     "Select Operating Mode - Standard, Straighten Columns, Neural Warp, Turbo Mode"},

    // Mouse menu item 3: next capture delay.
    {Message::MouseMenuSelectCaptureDelay, Coverage::AllLanguages,
     {"Select Capture Delay Timer for Image Capture - Default is 10 seconds",
      "Sélectionnez le délai de capture pour la capture d'image - La valeur par défaut est de 10 "
      "secondes",
      "Verzögerung für die Bildaufnahme wählen - Standard sind 10 Sekunden",
      "Seleziona il ritardo di acquisizione dell'immagine - Il valore predefinito è 10 secondi",
      "Seleccionar el retardo de captura de imagen - El valor predeterminado es de 10 segundos",
      "Selecionar o atraso de captura da imagem - O padrão é 10 segundos",
      "Välj fördröjning för bildtagningen - Standard är 10 sekunder",
      "Vælg forsinkelse for billedoptagelse - Standard er 10 sekunder",
      "Velg forsinkelse for bildeopptak - Standard er 10 sekunder",
      "Kies de vertraging voor het vastleggen van de afbeelding - Standaard is 10 seconden",
      "Valitse kuvanoton viive - Oletus on 10 sekuntia"},
     "Select Capture Delay Timer for Image Capture - Default is 10 seconds"},

    // Mouse menu item 4: next language.
    {Message::MouseMenuSelectLanguage, Coverage::AllLanguages,
     {"Select Language", "Choisir la langue", "Sprache wählen", "Seleziona la lingua",
      "Seleccionar idioma", "Selecionar idioma", "Välj språk", "Vælg sprog", "Velg språk",
      "Kies de taal", "Valitse kieli"},
     "Select Language"},

    // Mouse menu item 5: debug mode on/off.
    {Message::MouseMenuDebugMode, Coverage::AllLanguages,
     {"Turn ON / OFF Debug Mode", "Activer/désactiver le mode de débogage",
      "Debug-Modus ein- oder ausschalten", "Attiva / disattiva la modalità di debug",
      "Activar / desactivar el modo de depuración", "Ativar / desativar o modo de depuração",
      "Slå på / av felsökningsläge", "Slå fejlfindingstilstand til / fra",
      "Slå feilsøkingsmodus på / av", "Debugmodus aan / uit zetten",
      "Vianmääritystila päälle / pois"},
     "Turn ON / OFF Debug Mode"},

    // Mouse menu item 6: super resolution on/off.
    {Message::MouseMenuSuperResolution, Coverage::AllLanguages,
     {"Turn On / Off Super Resolution Mode", "Activer / désactiver le mode super résolution",
      "Super-Resolution-Modus ein- oder ausschalten",
      "Attiva / disattiva la modalità super risoluzione",
      "Activar / desactivar el modo de súper resolución",
      "Ativar / desativar o modo de super resolução", "Slå på / av superupplösningsläge",
      "Slå superopløsningstilstand til / fra", "Slå superoppløsningsmodus på / av",
      "Superresolutiemodus aan / uit zetten", "Superresoluutiotila päälle / pois"},
     "Turn On / Off Super Resolution Mode"},

    // Mouse menu item 7: document camera or scanner.
    {Message::MouseMenuCameraOrScanner, Coverage::AllLanguages,
     {"Select between a document camera or TWAIN scanner - default is document camera",
      "Choisissez entre une caméra de documents ou un scanner TWAIN - la valeur par défaut est la "
      "caméra de documents",
      "Zwischen Dokumentenkamera und TWAIN-Scanner wählen - Standard ist die Dokumentenkamera",
      "Scegli tra una fotocamera per documenti o uno scanner TWAIN - l'impostazione predefinita "
      "è la fotocamera per documenti",
      "Elegir entre una cámara de documentos o un escáner TWAIN - la opción predeterminada es la "
      "cámara de documentos",
      "Escolher entre uma câmera de documentos ou um scanner TWAIN - o padrão é a câmera de "
      "documentos",
      "Välj mellan dokumentkamera och TWAIN-skanner - standard är dokumentkamera",
      "Vælg mellem dokumentkamera og TWAIN-scanner - standard er dokumentkamera",
      "Velg mellom dokumentkamera og TWAIN-skanner - standard er dokumentkamera",
      "Kies tussen een documentcamera en een TWAIN-scanner - standaard is de documentcamera",
      "Valitse dokumenttikameran ja TWAIN-skannerin välillä - oletus on dokumenttikamera"},
     "Select between a document camera or TWAIN scanner - default is document camera"},

    // Mouse menu item 8: MP3 or text output.
    {Message::MouseMenuOutputFormat, Coverage::AllLanguages,
     {"change the format of the saved OCR text output as either an MP3 audio or raw text file",
      "modifier le format de la sortie texte OCR enregistrée en tant que fichier audio MP3 ou "
      "texte brut",
      "Das Format des gespeicherten erkannten Textes wählen: MP3-Audiodatei oder reine Textdatei",
      "Cambia il formato del testo OCR salvato: file audio MP3 o file di solo testo",
      "Cambiar el formato del texto OCR guardado: archivo de audio MP3 o archivo de texto sin "
      "formato",
      "Alterar o formato do texto do OCR salvo: arquivo de áudio MP3 ou arquivo de texto simples",
      "Ändra formatet för den sparade OCR-texten: MP3-ljudfil eller ren textfil",
      "Skift formatet for den gemte OCR-tekst: MP3-lydfil eller ren tekstfil",
      "Endre formatet på den lagrede OCR-teksten: MP3-lydfil eller ren tekstfil",
      "Wijzig het formaat van de opgeslagen OCR-tekst: MP3-audiobestand of platte tekst",
      "Vaihda tallennetun tekstin muoto: MP3-äänitiedosto tai pelkkä tekstitiedosto"},
     "change the format of the saved OCR text output as either an MP3 audio or raw text file"},

    // Mouse menu item 9: read the page again from the start.
    {Message::MouseMenuReplayPage, Coverage::AllLanguages,
     {"Replay the entire page audio", "Rejouer l'intégralité de l'audio de la page",
      "Die ganze Seite noch einmal vorlesen", "Riascolta l'audio dell'intera pagina",
      "Volver a reproducir el audio de toda la página",
      "Reproduzir novamente o áudio da página inteira", "Spela upp hela sidans ljud igen",
      "Afspil lyden af hele siden igen", "Spill av lyden for hele siden på nytt",
      "Speel de audio van de hele pagina opnieuw af", "Toista koko sivun ääni uudelleen"},
     "Replay the entire page audio"},

    // Mouse menu item 10: step through the page.
    {Message::MouseMenuReplaySentence, Coverage::AllLanguages,
     {"Replay the page audio - one sentence at a time",
      "Rejouer la page audio - une phrase à la fois",
      "Die Seite noch einmal vorlesen - Satz für Satz",
      "Riascolta l'audio della pagina - una frase alla volta",
      "Volver a reproducir el audio de la página - frase por frase",
      "Reproduzir novamente o áudio da página - uma frase de cada vez",
      "Spela upp sidans ljud igen - en mening i taget",
      "Afspil sidens lyd igen - én sætning ad gangen",
      "Spill av sidens lyd på nytt - én setning om gangen",
      "Speel de audio van de pagina opnieuw af - één zin tegelijk",
      "Toista sivun ääni uudelleen - lause kerrallaan"},
     "Replay the page audio - one sentence at a time"},

    // Mouse menu item 11: help.
    {Message::MouseMenuHelp, Coverage::AllLanguages,
     {"Audio and Screen Help Information", "Informations d'aide sur l'audio et l'écran",
      "Hilfe zum Anhören und auf dem Bildschirm", "Informazioni di aiuto audio e sullo schermo",
      "Información de ayuda en audio y en pantalla", "Informações de ajuda em áudio e na tela",
      "Hjälpinformation med ljud och på skärmen", "Hjælp med lyd og på skærmen",
      "Hjelp med lyd og på skjermen", "Hulp via audio en op het scherm",
      "Ohjeet äänenä ja näytöllä"},
     "Audio and Screen Help Information"},

    // Mouse menu item 12: end the program (and power off when so set).
    {Message::MouseMenuShutdown, Coverage::AllLanguages,
     {"Shutdown", "Fermer", "Beenden", "Chiudi", "Cerrar", "Fechar", "Avsluta", "Afslut",
      "Avslutt", "Afsluiten", "Lopeta"},
     "Shutdown"},

    // F3, the source just selected.
    {Message::DocumentCamera, Coverage::AllLanguages,
     {"Document Camera", "Caméra de documents", "Dokumenten kamera", "Fotocamera per documenti",
      "Cámara de documentos", "Câmera de Documento", "Dokument kamera", "Dokument kamera",
      "Dokument kamera", "Document camera", "Asiakirja kamera"},
     "Document Camera"},
    {Message::TwainScanner, Coverage::AllLanguages,
     {"TWAIN Scanner", "TWAIN scanner", "TWAIN Scanner", "TWAIN scanner", "TWAIN escáner",
      "TWAIN scanner", "TWAIN scanner", "TWAIN scanner", "TWAIN skanneren", "TWAIN scanner",
      "TWAIN skanneri"},
     "TWAIN Scanner"},

    // F6, the operating mode just selected.
    {Message::StandardModeOn, Coverage::SameInEveryLanguage, {N, N, N, N, N, N, N, N, N, N, N},
     "Standard Mode On"},
    {Message::StraightenColumnsOn, Coverage::AllLanguages,
     {"Straighten Columns On", "Redresser Colonnes Sur", "Gleichen Sie Spalten auf",
      "Raddrizzare Colonne On", "Enderezar Columnas En", "Endireitar Columns On", "Räta kolumner",
      "Ret Kolonner On", "Rett Kolonner På", "Strek Columns On", "Suorista saraketta"},
     "Straighten Columns On"},
    {Message::NeuralWarpOn, Coverage::SameInEveryLanguage, {N, N, N, N, N, N, N, N, N, N, N},
     "Neural Warp"},
    {Message::TurboModeOn, Coverage::SameInEveryLanguage, {N, N, N, N, N, N, N, N, N, N, N},
     "Turbo Mode On"},

    // F7 and the camera options' camera choice; %d is the camera number.
    {Message::SelectCamera, Coverage::AllLanguages,
     {"select camera %d", "sélectionnez la caméra %d", "wählen Sie Kamera %d",
      "selezionare Fotocamera %d", "seleccione la cámara %d", "selecione câmera %d",
      "välj kamera %d", "vælg kamera %d", "velg kamera %d", "selecteert camera %d",
      "valitse kamera %d"},
     "select camera %d"},

    // The camera preview found no camera (or lost it) in accessible mode.
    {Message::PleasePlugInCamera, Coverage::AllLanguages,
     {"Please plug in a camera", "S'il vous plaît brancher une caméra", "Bitte schließen Sie eine Kamera an",
      "Si prega di collegare una fotocamera", "Por favor, conecte una cámara", "Por favor, conecte uma câmera",
      "Vänligen anslut en kamera", "Vær venlig at tilslutte et kamera", "Vennligst sett inn et kamera",
      "Sluit een camera aan", "Liitä kamera"},
     "Please plug in a camera"},

    // F8, after the new delay in seconds.
    {Message::SecondsSuffix, Coverage::AllLanguages,
     {" seconds", " secondes", " Sekunden", " secondi", " segundos", " segundos", " sekunder",
      " sekunder", " sekunder", " seconden", " sekuntia"},
     " seconds"},

    // Debug mode switched.
    {Message::DebugModeOn, Coverage::AllLanguages,
     {"Debug Mode On", "Mode de débogage activé", "Debug-Modus Ein", "Modalità debug attivata",
      "Modo de depuración activado", "Modo de depuração ligado", "Felsökningsläge På",
      "Fejlfindingstilstand Til", "Feilsøkingsmodus på", "Debug Mode Op", "Debug-tilan päällä"},
     "Debug Mode On"},
    {Message::DebugModeOff, Coverage::AllLanguages,
     {"Debug Mode Off", "Mode de débogage désactivé", "Debug-Modus aus",
      "Modalità di debug disabilitata", "Modo de depuración desactivado",
      "Modo de depuração desligado", "Felsökningsläge Av", "Fejlfindingstilstand Fra",
      "Feilsøkingsmodus Av", "Debug Mode Uit", "Vianmääritystila ei ole käytössä"},
     "Debug Mode Off"},

    // Super resolution switched; Dutch says nothing when it is switched on.
    {Message::SuperResolutionOn, Coverage::AllLanguages,
     {"Turn On Super Resolution Filter", "Tournez sur le filtre Super Résolution",
      "Schalten Sie ein Super Resolution Filter", "Attiva filtro Super Resolution",
      "Activar Súper Filtro Resolución", "Turn On resolução Super Filtro",
      "Slå på Super Resolution Filter", "Tænd Super Resolution Filter",
      "Slå på Super Resolution Filter", "", "Käynnistä Super päätöslauselman suodatin"},
     "Turn On Super Resolution Filter"},
    {Message::SuperResolutionOff, Coverage::AllLanguages,
     {"Turn Off Super Resolution Filter", "Désactiver le filtre Super Resolution",
      "Schalten Sie den Super Resolution Filter", "Disattivare il filtro Super Resolution",
      "Desactivar el filtro de Súper Resolución", "Desligue o filtro Super Resolution",
      "Stäng av Super Resolution Filter", "Sluk Super Resolution Filter",
      "Sluk Super Resolution Filter", "Turn Off Super Resolution Filter",
      "Sammuta Super Resolution Filter"},
     "Turn Off Super Resolution Filter"},

    // The shut-down option switched.
    {Message::ExitAndShutDownComputer, Coverage::AllLanguages,
     {"Exit Application AND shutdown computer", "Quitter l'application ET l'ordinateur d'arrêt",
      "Beenden Sie die Anwendung und fahren Sie den Computer herunter",
      "Esci dall'applicazione E spegni il computer",
      "Salga de la aplicación y apague la computadora", "Sair do aplicativo E desligar o computador",
      "Avsluta applikation OCH avstängningsdatorn", "Afslut ansøgning OG lukning af computeren",
      "Avslutt applikasjonsog avstengingsdatamaskin", "Toepassing afsluiten EN computer afsluiten",
      "Poistu sovelluksesta JA sammutuskoneesta"},
     "Exit Application AND shutdown computer"},
    {Message::ExitApplicationOnly, Coverage::AllLanguages,
     {"Exit Application Only", "Quitter l'application uniquement", "Beenden Sie nur die Anwendung",
      "Esci solo dall'applicazione", "Salir de la aplicación solamente",
      "Sair apenas do aplicativo", "Avsluta endast applikationen", "Afslut kun ansøgning",
      "Avslutt bare applikasjonen", "Alleen toepassing afsluiten", "Poistu vain sovelluksesta"},
     "Exit Application Only"},

    // The mouse menu switched; Italian and Spanish say nothing when it goes off.
    {Message::MouseOn, Coverage::AllLanguages,
     {"Mouse On", "Souris allumée", "Maus an", "Mouse attivo", "Ratón encendido", "Mouse On",
      "Mus på", "Musen tændt", "Mus på", "Muis aan", "Hiiri päällä"},
     "Mouse On"},
    {Message::MouseOff, Coverage::AllLanguages,
     {"Mouse Off", "souris éteinte", "Maus aus", "", "", "topo spento", "mus av", "musen slukket",
      "musen av", "muis uit", "Hiiri pois päältä"},
     "Mouse Off"},

    // Contrast equalize switched.
    {Message::ContrastEqualizeOn, Coverage::AllLanguages,
     {"Contrast Equalize On", "Contraste égaliser sur", "Gegensatz Ausgleich auf",
      "Contrasto pareggiare su", "Contraste igualar en", "Equalização de contraste na",
      "Kontrast utjämna på", "Kontrast udligne på", "Kontrast utjevne på",
      "Contrast egaliseren op", "Kontrasti tasoittaa"},
     "Contrast Equalize On"},
    {Message::ContrastEqualizeOff, Coverage::AllLanguages,
     {"Contrast Equalize Off", "Contraste égaliser au large", "Kontrast ausgleichen aus",
      "Contrasto pareggiare fuori", "Contraste ecualizar apagado", "Contraste equalizar fora",
      "Kontrast utjämna Off", "Kontrast udligne Off", "Kontrast utjevne av",
      "Contrast egaliseren uit", "Kontrasti on tasoittaa pois"},
     "Contrast Equalize Off"},

    // Contrast maximize switched by its first command; no fallback speech.
    {Message::ContrastMaximizeOn, Coverage::AllLanguages,
     {"Contrast Maximize On", "Contraste Maximiser", "Kontrast Erhöhen",
      "Attiva Contrasto massimizzare", "Attiva Contrasto massimizzare",
      "Accendere massimizza il contrasto", "Aktivera Contrast maximera", "Tænd Contrast maksimere",
      "Slå på Contrast maksimere", "Schakel optimaal contrast", "Käännä kontrasti maksimoida"},
     ""},
    {Message::ContrastMaximizeOff, Coverage::AllLanguages,
     {"Contrast Maximize Off", "Contraste Maximiser Off", "Gegensatz zu maximieren",
      "Spegni Contrasto massimizzare", "Cambiar a la cámara", "Spegni massimizza il contrasto",
      "Stäng av Kontrast maximera", "Sluk Kontrast maksimere", "Slå av Kontrast maksimere",
      "Uitschakelen optimaal contrast", "Sammuta kontrasti maksimoida"},
     ""},

    // Contrast maximize switched by its second command.
    {Message::ContrastMaximizeIsOn, Coverage::AllLanguages,
     {"Contrast Maximize On", "Contraste Maximiser est sur", "Kontrast zu maximieren ist",
      "Contrasto Massimizza è su", "Contraste Maximizar está en", "Contraste é em Maximizar",
      "Kontrast Maximera är på", "Kontrast Maksimer er på", "Kontrast Maksimer er på",
      "Contrast Maximaliseren op", "Kontrasti Maximize on"},
     "Contrast Maximize On"},
    {Message::ContrastMaximizeIsOff, Coverage::AllLanguages,
     {"Contrast Maximize Off", "Contraste Maximiser est éteint",
      "Kontrast zu maximieren ist ausgeschaltet", "Contrasto Massimizza è spento",
      "Contraste Maximizar está apagado", "Contraste Maximizar está fora",
      "Kontrast Maximera är avstängd", "Kontrast Maksimer er slukket", "Kontrast Maksimer er av",
      "Contrast Maximize is uitgeschakeld", "Kontrasti Maximize on pois päältä"},
     "Contrast Maximize Off"},

    // Spell checking switched.
    {Message::SpellCheckingOn, Coverage::AllLanguages,
     {"Turn On Spell Checking", "Activer la vérification orthographique",
      "Schalten Sie ein Rechtschreibprüfung", "Attiva il controllo ortografico",
      "Activar la corrección ortográfica", "Ativar verificação ortográfica",
      "Aktivera stavningskontroll", "Slå stavekontrol", "Slå på stavekontroll",
      "Turn On spellingcontrole", "Turn On oikolukua"},
     "Turn On Spell Checking"},
    {Message::SpellCheckingOff, Coverage::AllLanguages,
     {"Turn Off Spell Checking", "Désactiver la vérification orthographique",
      "Schalten Sie Rechtschreibprüfung", "Spegni il controllo ortografico",
      "Desactivar la corrección ortográfica", "Desativar a verificação ortográfica",
      "Stäng av stavningskontroll", "Slå stavekontrol", "Slå av stavekontrollen",
      "Uitschakelen spellingcontrole", "Sammuta oikolukua"},
     "Turn Off Spell Checking"},

    // Mouse item 8, the output format just selected.
    {Message::Mp3Mode, Coverage::SameInEveryLanguage, {N, N, N, N, N, N, N, N, N, N, N},
     "M P 3 Mode\n\n"},
    {Message::TextMode, Coverage::SameInEveryLanguage, {N, N, N, N, N, N, N, N, N, N, N},
     "text mode\n\n"},

    // The next-voice command.
    {Message::MicrosoftSpeechVoice, Coverage::SameInEveryLanguage,
     {N, N, N, N, N, N, N, N, N, N, N}, "Microsoft Speech Voice\n\n"},

    // No text on the page, accessible mode.
    {Message::NoTextFound, Coverage::AllLanguages,
     {"Sorry, no text data was found", "Désolé, aucune donnée textuelle n'a été trouvée",
      "Es wurden keine Textdaten gefunden", "Spiacenti, nessun dato di testo è stato trovato",
      "Lo sentimos, no se ha encontrado ningún dato de texto",
      "Desculpe, nenhum dado de texto foi encontrado", "Tyvärr, ingen textdata hittades",
      "Beklager, ingen tekstdata blev fundet", "Beklager, ingen tekstdata ble funnet",
      "Sorry, er zijn geen tekstgegevens gevonden", "Valitettavasti tekstitietoja ei löytynyt"},
     "Sorry, no text data was found"},

    // Page-edge warnings by edge mask. Only the left-side, bottom and all-sides
    // warnings have translations; the others are English for everyone.
    {Message::TopMayBeClipped, Coverage::SameInEveryLanguage, {N, N, N, N, N, N, N, N, N, N, N},
     "top of document may be clipped"},
    {Message::LeftSideMayBeClipped, Coverage::AllLanguages,
     {"left side of document may be clipped", "côté gauche du document pourrait être clipsé",
      "linken Seite des Dokuments abgeschnitten werden konnte",
      "lato sinistro del documento potrebbe essere troncato",
      "lado izquierdo del documento podría ser recortado",
      "lado esquerdo do documento pode ser cortada", "vänstra sidan av dokumentet kan klippas",
      "venstre side af dokumentet kunne blive klippet",
      "venstre side av dokumentet kunne bli avkuttet",
      "linkerzijde van het document kan worden geknipt",
      "vasemmalla puolella asiakirjan voitaisiin leikattu"},
     "left side of document may be clipped"},
    {Message::TopAndLeftMayBeClipped, Coverage::SameInEveryLanguage,
     {N, N, N, N, N, N, N, N, N, N, N}, "top and left of document may be clipped"},
    {Message::RightSideMayBeClipped, Coverage::SameInEveryLanguage,
     {N, N, N, N, N, N, N, N, N, N, N}, "right side of document may be clipped"},
    {Message::RightAndTopMayBeClipped, Coverage::SameInEveryLanguage,
     {N, N, N, N, N, N, N, N, N, N, N}, "right and top of document may be clipped"},
    {Message::LeftAndRightMayBeClipped, Coverage::SameInEveryLanguage,
     {N, N, N, N, N, N, N, N, N, N, N}, "left and right of document may be clipped"},
    {Message::TopLeftAndRightMayBeClipped, Coverage::SameInEveryLanguage,
     {N, N, N, N, N, N, N, N, N, N, N}, "top, left and right of document may be clipped"},
    {Message::BottomMayBeClipped, Coverage::FallbackWhereMissing,
     {N, N, N, N, "parte inferior del documento podría ser recortado",
      "inferior do documento poderia ser cortada", "botten av dokument kan klippas",
      "bunden af dokumentet kunne klippes", "bunnen av dokumentet KUNNE klippet",
      "onderkant van document Kunne afgekapt", "alareunassa asiakirjan kunne leikattu"},
     "bottom of document may be clipped"},
    {Message::BottomAndTopMayBeClipped, Coverage::SameInEveryLanguage,
     {N, N, N, N, N, N, N, N, N, N, N}, "bottom and top of document may be clipped"},
    {Message::LeftAndBottomMayBeClipped, Coverage::SameInEveryLanguage,
     {N, N, N, N, N, N, N, N, N, N, N}, "left and bottom of document may be clipped"},
    {Message::TopLeftAndBottomMayBeClipped, Coverage::SameInEveryLanguage,
     {N, N, N, N, N, N, N, N, N, N, N}, "top, left and bottom of document may be clipped"},
    {Message::RightAndBottomMayBeClipped, Coverage::SameInEveryLanguage,
     {N, N, N, N, N, N, N, N, N, N, N}, "right and bottom of document may be clipped"},
    {Message::LeftRightAndBottomMayBeClipped, Coverage::SameInEveryLanguage,
     {N, N, N, N, N, N, N, N, N, N, N}, "left, right and bottom of document may be clipped"},
    {Message::AllSidesMayBeClipped, Coverage::FallbackWhereMissing,
     {N, "toutes les parties du document peuvent être encliquetés",
      "Dokumentieren Sie alle Seiten möglicherweise abgeschnitten", N, N, N, N, N, N,
      "Document alle kanten zal worden afgekapt", "Asiakirjan kaikki sivut voivat leikattu"},
     "all document sides may be clipped"},

    // Debug mode, the light level of a camera page; %d is the grey level.
    {Message::LightLevel, Coverage::AllLanguages,
     {"light level is %d", "bas niveau de lumière %d", "Niedriglicht %d",
      "basso livello di luce %d", "bajo nivel de luz %d", "baixo nível de luz %d",
      "låg ljusnivå %d", "lavt lysniveau %d", "lavt lysnivå %d", "lage lichtniveau %d",
      "hämärässä tasolla %d"},
     "low light level %d"},

    // The camera preview found no camera.
    {Message::PlugInCamera, Coverage::AllLanguages,
     {"Please plug in a camera", "S'il vous plaît brancher une caméra",
      "Bitte schließen Sie eine Kamera an", "Si prega di collegare una fotocamera",
      "Por favor, conecte una cámara", "Por favor, conecte uma câmera",
      "Vänligen anslut en kamera", "Vær venlig at tilslutte et kamera",
      "Vennligst sett inn et kamera", "Sluit een camera aan", "Liitä kamera"},
     "Please plug in a camera"},

    // Pausing and continuing a reading.
    {Message::Pause, Coverage::AllLanguages,
     {"Pause", "Briser", "Pause", "Pausa", "Pausa", "Pausa", "Paus", "Pause", "Pause", "Pauze",
      "Tauko"},
     "Pause"},
    {Message::Continue, Coverage::AllLanguages,
     {"Continue", "Continuer", "Fortsetzen", "Continuare", "Continuar", "Continuar", "Fortsätt",
      "Fortsæt", "Fortsett", "Voortzetten", "Jatkaa"},
     "Continue"},

    // Before the page is read again.
    {Message::ReplayPage, Coverage::AllLanguages,
     {"Replay page", "Rejouer la page", "Holen Sie Seite wieder", "Rigiocare la pagina",
      "Vuelva a poner página", "Filme novamente página", "Spela om sida", "Repriseside",
      "Repriseside", "Herhaal pagina", "Uusi sivu"},
     "Replay page"},

    // Saving the reading as MP3 on the player.
    {Message::SavingTextToPlayer, Coverage::AllLanguages,
     {"Saving text to MP3 Player", "Le texte d'économie au Lecteur MP3",
      "Sparentext zu MP3 Spieler", "Il testo di risparmio a MP3 il Giocatore",
      "El texto del ahorro al Jugador del MP3", "Poupar texto a Jogador de MP3",
      "Att rädda text till MP3spelare", "Gemming tekst til MP3 Spiller",
      "Sparingsetekst til MP3 Spiller", "Reddend tekst naar MP3 Speler",
      "Tallentaminen teksti MP3-soitin"},
     "Saving text to MP3 Player"},
    {Message::EncodingMp3PleaseWait, Coverage::AllLanguages,
     {"Now encoding MP3 file, please wait",
      "Maintenant coder le dossier de MP3, s'il vous plaît attendre",
      "Jetzt legt Kodieren MP3, bitte Wartezeit ab",
      "Ora la codifica MP3 il file, attende per favore",
      "Ahora codificar archivo de MP3, espera por favor",
      "Agora arquivo de MP3 de codificação, por favor espera", "Nu koda MP3 fil, vänligen vänta",
      "Nu ordner indkoding MP3, vær venlig ventetid",
      "Nå å koding MP3 arkiv, vær så snill å vent", "Nu coderen MP3 bestand, wacht alstublieft",
      "Nyt koodaaminen MP3 tiedosto odottaa"},
     "Now encoding MP3 file, please wait"},
    {Message::Mp3EncodingFinished, Coverage::AllLanguages,
     {"MP3 encoding finished", "MP3 qui code fini", "MP3 kodierend beendet",
      "MP3 codificando finito", "El MP3 que codifica terminado", "O MP3 codificando terminado",
      "MP3 koda slutad", "MP3 indkode afsluttet", "MP3 kode avsluttet",
      "MP3 die afgewerkt codeert", "MP3 koodaaminen loputtu"},
     "MP3 encoding finished"},

    // Save to player without a player.
    {Message::PlayerNotPluggedIn, Coverage::AllLanguages,
     {"MP3 Player is not plugged in - Plug in MP3 player and try again",
      "Le lecteur MP3 n'est pas branché - Branchez le lecteur MP3 et réessayez",
      "MP3-Player ist nicht angeschlossen - Schließen Sie den MP3-Player an und versuchen Sie es "
      "erneut",
      "Il lettore MP3 non è collegato - Collegare il lettore MP3 e riprovare",
      "El reproductor de MP3 no está enchufado: conecte el reproductor de MP3 y vuelva a "
      "intentarlo",
      "O MP3 Player não está conectado - Conecte o MP3 player e tente novamente",
      "MP3-spelare är inte inkopplad - Anslut MP3-spelare och försök igen",
      "MP3-afspiller er ikke tilsluttet - Slut MP3-afspilleren og prøv igen",
      "MP3-spiller er ikke koblet til - Koble til MP3-spilleren og prøv igjen",
      "MP3-speler is niet aangesloten - Sluit de MP3-speler aan en probeer het opnieuw",
      "MP3-soitin ei ole kytketty - Kytke MP3-soitin ja yritä uudelleen"},
     "MP3 Player is not plugged in - Plug in MP3 player and try again"},

    // Save to player in text mode, after the file is written.
    {Message::TextSaved, Coverage::SameInEveryLanguage, {N, N, N, N, N, N, N, N, N, N, N},
     "Text Saved\n"},

    // A file that cannot be opened (accessible mode).
    {Message::FileCannotBeRead, Coverage::AllLanguages,
     {"The file cannot be read.",
      "Le fichier ne peut pas être lu.",
      "Die Datei kann nicht gelesen werden.",
      "Il file non può essere letto.",
      "No se puede leer el archivo.",
      "Não é possível ler o arquivo.",
      "Filen kan inte läsas.",
      "Filen kan ikke læses.",
      "Filen kan ikke leses.",
      "Het bestand kan niet worden gelezen.",
      "Tiedostoa ei voi lukea."},
     "The file cannot be read."},
    {Message::FileIsEmpty, Coverage::AllLanguages,
     {"The file is empty.",
      "Le fichier est vide.",
      "Die Datei ist leer.",
      "Il file è vuoto.",
      "El archivo está vacío.",
      "O arquivo está vazio.",
      "Filen är tom.",
      "Filen er tom.",
      "Filen er tom.",
      "Het bestand is leeg.",
      "Tiedosto on tyhjä."},
     "The file is empty."},
    {Message::FileIsNotAnImage, Coverage::AllLanguages,
     {"The file is not an image or PDF the program can read.",
      "Le fichier n'est ni une image ni un PDF que le programme peut lire.",
      "Die Datei ist weder ein Bild noch ein PDF, das das Programm lesen kann.",
      "Il file non è un'immagine né un PDF che il programma può leggere.",
      "El archivo no es una imagen ni un PDF que el programa pueda leer.",
      "O arquivo não é uma imagem nem um PDF que o programa possa ler.",
      "Filen är inte en bild eller PDF som programmet kan läsa.",
      "Filen er ikke et billede eller en PDF, som programmet kan læse.",
      "Filen er ikke et bilde eller en PDF som programmet kan lese.",
      "Het bestand is geen afbeelding of PDF die het programma kan lezen.",
      "Tiedosto ei ole kuva tai PDF, jota ohjelma osaa lukea."},
     "The file is not an image or PDF the program can read."},
    {Message::FileIsDamaged, Coverage::AllLanguages,
     {"The file is damaged or incomplete.",
      "Le fichier est endommagé ou incomplet.",
      "Die Datei ist beschädigt oder unvollständig.",
      "Il file è danneggiato o incompleto.",
      "El archivo está dañado o incompleto.",
      "O arquivo está danificado ou incompleto.",
      "Filen är skadad eller ofullständig.",
      "Filen er beskadiget eller ufuldstændig.",
      "Filen er skadet eller ufullstendig.",
      "Het bestand is beschadigd of onvolledig.",
      "Tiedosto on vioittunut tai keskeneräinen."},
     "The file is damaged or incomplete."},
    {Message::ImageIsTooLarge, Coverage::AllLanguages,
     {"The image is too large to open.",
      "L'image est trop grande pour être ouverte.",
      "Das Bild ist zu groß zum Öffnen.",
      "L'immagine è troppo grande per essere aperta.",
      "La imagen es demasiado grande para abrirla.",
      "A imagem é grande demais para ser aberta.",
      "Bilden är för stor för att öppnas.",
      "Billedet er for stort til at blive åbnet.",
      "Bildet er for stort til å åpnes.",
      "De afbeelding is te groot om te openen.",
      "Kuva on liian suuri avattavaksi."},
     "The image is too large to open."},
    {Message::PdfNeedsPassword, Coverage::AllLanguages,
     {"The PDF file is protected by a password.",
      "Le fichier PDF est protégé par un mot de passe.",
      "Die PDF-Datei ist durch ein Passwort geschützt.",
      "Il file PDF è protetto da una password.",
      "El archivo PDF está protegido con una contraseña.",
      "O arquivo PDF está protegido por senha.",
      "PDF-filen är skyddad med ett lösenord.",
      "PDF-filen er beskyttet med en adgangskode.",
      "PDF-filen er beskyttet med et passord.",
      "Het PDF-bestand is beveiligd met een wachtwoord.",
      "PDF-tiedosto on suojattu salasanalla."},
     "The PDF file is protected by a password."},
    {Message::PdfHasNoPages, Coverage::AllLanguages,
     {"The PDF file has no pages.",
      "Le fichier PDF ne contient aucune page.",
      "Die PDF-Datei enthält keine Seiten.",
      "Il file PDF non contiene pagine.",
      "El archivo PDF no tiene páginas.",
      "O arquivo PDF não tem páginas.",
      "PDF-filen har inga sidor.",
      "PDF-filen har ingen sider.",
      "PDF-filen har ingen sider.",
      "Het PDF-bestand heeft geen pagina's.",
      "PDF-tiedostossa ei ole sivuja."},
     "The PDF file has no pages."},
    // The MP3 export made no usable file.
    {Message::Mp3EncodingFailed, Coverage::AllLanguages,
     {"MP3 encoding failed: no MP3 file was made",
      "Échec de l'encodage MP3 : aucun fichier MP3 n'a été créé",
      "MP3-Kodierung fehlgeschlagen: Es wurde keine MP3-Datei erstellt",
      "Codifica MP3 non riuscita: non è stato creato alcun file MP3",
      "La codificación MP3 ha fallado: no se creó ningún archivo MP3",
      "A codificação MP3 falhou: nenhum arquivo MP3 foi criado",
      "MP3-kodningen misslyckades: ingen MP3-fil skapades",
      "MP3-kodningen mislykkedes: der blev ikke oprettet nogen MP3-fil",
      "MP3-kodingen mislyktes: ingen MP3-fil ble laget",
      "MP3-codering mislukt: er is geen MP3-bestand gemaakt",
      "MP3-koodaus epäonnistui: MP3-tiedostoa ei luotu"},
     "MP3 encoding failed: no MP3 file was made"},
    {Message::PlayerSaveFailed, Coverage::AllLanguages,
     {"The file could not be saved on the MP3 player",
      "Le fichier n'a pas pu être enregistré sur le lecteur MP3",
      "Die Datei konnte nicht auf dem MP3-Player gespeichert werden",
      "Impossibile salvare il file sul lettore MP3",
      "No se pudo guardar el archivo en el reproductor de MP3",
      "Não foi possível salvar o arquivo no MP3 player",
      "Filen kunde inte sparas på MP3-spelaren", "Filen kunne ikke gemmes på MP3-afspilleren",
      "Filen kunne ikke lagres på MP3-spilleren",
      "Het bestand kon niet op de MP3-speler worden opgeslagen",
      "Tiedostoa ei voitu tallentaa MP3-soittimeen"},
     "The file could not be saved on the MP3 player"},
    {Message::PlayerMayBeUnplugged, Coverage::AllLanguages,
     {"The MP3 player may now be unplugged", "Vous pouvez maintenant débrancher le lecteur MP3",
      "Der MP3-Player kann jetzt abgezogen werden", "Ora è possibile scollegare il lettore MP3",
      "Ya puede desconectar el reproductor de MP3", "Agora pode desconectar o MP3 player",
      "Nu kan du koppla från MP3-spelaren", "MP3-afspilleren kan nu tages ud",
      "MP3-spilleren kan nå kobles fra", "De MP3-speler kan nu worden losgekoppeld",
      "MP3-soittimen voi nyt irrottaa"},
     "The MP3 player may now be unplugged"},

    // Saving the reading as a talking book.
    {Message::SavingTalkingBook, Coverage::AllLanguages,
     {"Saving the talking book, please wait", "Enregistrement du livre audio, veuillez patienter",
      "Das Hörbuch wird gespeichert, bitte warten", "Salvataggio dell'audiolibro, attendere",
      "Guardando el audiolibro, espere por favor", "Salvando o audiolivro, aguarde",
      "Sparar talboken, vänta", "Gemmer lydbogen, vent venligst", "Lagrer lydboken, vent litt",
      "Het gesproken boek wordt opgeslagen, even geduld", "Tallennetaan äänikirjaa, odota"},
     "Saving the talking book, please wait"},
    {Message::TalkingBookSaved, Coverage::AllLanguages,
     {"Talking book saved", "Livre audio enregistré", "Hörbuch gespeichert", "Audiolibro salvato",
      "Audiolibro guardado", "Audiolivro salvo", "Talboken har sparats", "Lydbogen er gemt",
      "Lydboken er lagret", "Gesproken boek opgeslagen", "Äänikirja tallennettu"},
     "Talking book saved"},
    // The scanner's failures, one per way a scan can end without its page.
    {Message::NoScannerFound, Coverage::AllLanguages,
     {"No scanner was found. Check that the scanner is connected and switched on.",
      "Aucun scanner n'a été trouvé. Vérifiez que le scanner est branché et allumé.",
      "Es wurde kein Scanner gefunden. Prüfen Sie, ob der Scanner angeschlossen und eingeschaltet ist.",
      "Nessuno scanner trovato. Verificare che lo scanner sia collegato e acceso.",
      "No se ha encontrado ningún escáner. Compruebe que el escáner está conectado y encendido.",
      "Nenhum scanner foi encontrado. Verifique se o scanner está conectado e ligado.",
      "Ingen skanner hittades. Kontrollera att skannern är ansluten och påslagen.",
      "Der blev ikke fundet nogen scanner. Kontrollér, at scanneren er tilsluttet og tændt.",
      "Fant ingen skanner. Kontroller at skanneren er koblet til og slått på.",
      "Er is geen scanner gevonden. Controleer of de scanner is aangesloten en aanstaat.",
      "Skanneria ei löytynyt. Tarkista, että skanneri on kytketty ja päällä."},
     "No scanner was found. Check that the scanner is connected and switched on."},
    {Message::ScannerJammed, Coverage::AllLanguages,
     {"The paper is jammed in the scanner. Clear the jam and scan again.",
      "Le papier est coincé dans le scanner. Dégagez le papier et numérisez à nouveau.",
      "Im Scanner ist Papier gestaut. Beheben Sie den Stau und scannen Sie erneut.",
      "La carta è inceppata nello scanner. Rimuovere l'inceppamento e acquisire di nuovo.",
      "El papel se ha atascado en el escáner. Retire el atasco y vuelva a escanear.",
      "O papel atolou no scanner. Remova o papel atolado e digitalize novamente.",
      "Papperet har fastnat i skannern. Ta bort papperet som fastnat och skanna igen.",
      "Papiret sidder fast i scanneren. Fjern papiret, og scan igen.",
      "Papiret har satt seg fast i skanneren. Fjern papiret og skann på nytt.",
      "Het papier is vastgelopen in de scanner. Verwijder het vastgelopen papier en scan opnieuw.",
      "Paperi on juuttunut skanneriin. Poista juuttunut paperi ja skannaa uudelleen."},
     "The paper is jammed in the scanner. Clear the jam and scan again."},
    {Message::ScannerNoDocuments, Coverage::AllLanguages,
     {"There is no page in the document feeder. Load the pages and scan again.",
      "Le chargeur de documents est vide. Placez les pages et numérisez à nouveau.",
      "Im Dokumenteneinzug liegt keine Seite. Legen Sie die Seiten ein und scannen Sie erneut.",
      "Non ci sono pagine nell'alimentatore di documenti. Inserire le pagine e acquisire di nuovo.",
      "No hay ninguna página en el alimentador de documentos. Coloque las páginas y vuelva a escanear.",
      "Não há nenhuma página no alimentador de documentos. Coloque as páginas e digitalize novamente.",
      "Det finns ingen sida i dokumentmataren. Lägg i sidorna och skanna igen.",
      "Der er ingen side i dokumentføderen. Læg siderne i, og scan igen.",
      "Det er ingen side i dokumentmateren. Legg i sidene og skann på nytt.",
      "Er ligt geen pagina in de documentinvoer. Plaats de pagina's en scan opnieuw.",
      "Asiakirjansyöttölaitteessa ei ole sivuja. Aseta sivut ja skannaa uudelleen."},
     "There is no page in the document feeder. Load the pages and scan again."},
    {Message::ScannerCoverOpen, Coverage::AllLanguages,
     {"The scanner cover is open. Close it and scan again.",
      "Le capot du scanner est ouvert. Fermez-le et numérisez à nouveau.",
      "Der Scannerdeckel ist offen. Schließen Sie ihn und scannen Sie erneut.",
      "Il coperchio dello scanner è aperto. Chiuderlo e acquisire di nuovo.",
      "La tapa del escáner está abierta. Ciérrela y vuelva a escanear.",
      "A tampa do scanner está aberta. Feche-a e digitalize novamente.",
      "Skannerns lock är öppet. Stäng det och skanna igen.",
      "Scannerens låg er åbent. Luk det, og scan igen.",
      "Skannerlokket er åpent. Lukk det og skann på nytt.",
      "De klep van de scanner staat open. Sluit de klep en scan opnieuw.",
      "Skannerin kansi on auki. Sulje kansi ja skannaa uudelleen."},
     "The scanner cover is open. Close it and scan again."},
    {Message::ScannerDeviceBusy, Coverage::AllLanguages,
     {"The scanner is busy. Wait a moment and scan again.",
      "Le scanner est occupé. Patientez un instant et numérisez à nouveau.",
      "Der Scanner ist belegt. Warten Sie einen Moment und scannen Sie erneut.",
      "Lo scanner è occupato. Attendere un momento e acquisire di nuovo.",
      "El escáner está ocupado. Espere un momento y vuelva a escanear.",
      "O scanner está ocupado. Aguarde um momento e digitalize novamente.",
      "Skannern är upptagen. Vänta en stund och skanna igen.",
      "Scanneren er optaget. Vent et øjeblik, og scan igen.",
      "Skanneren er opptatt. Vent litt og skann på nytt.",
      "De scanner is bezet. Wacht even en scan opnieuw.",
      "Skanneri on varattu. Odota hetki ja skannaa uudelleen."},
     "The scanner is busy. Wait a moment and scan again."},
    {Message::ScannerIoError, Coverage::AllLanguages,
     {"The scanner could not be reached. Check its cable and power, then scan again.",
      "Impossible de communiquer avec le scanner. Vérifiez son câble et son alimentation, puis numérisez à "
      "nouveau.",
      "Der Scanner antwortet nicht. Prüfen Sie Kabel und Stromversorgung und scannen Sie dann erneut.",
      "Impossibile comunicare con lo scanner. Controllare il cavo e l'alimentazione, quindi acquisire di nuovo.",
      "No se puede comunicar con el escáner. Compruebe el cable y la alimentación y vuelva a escanear.",
      "Não foi possível comunicar com o scanner. Verifique o cabo e a alimentação e digitalize novamente.",
      "Det går inte att nå skannern. Kontrollera kabeln och strömmen och skanna sedan igen.",
      "Der er ingen forbindelse til scanneren. Kontrollér kablet og strømmen, og scan derefter igen.",
      "Får ikke kontakt med skanneren. Kontroller kabelen og strømmen, og skann deretter på nytt.",
      "De scanner is niet bereikbaar. Controleer de kabel en de stroom en scan daarna opnieuw.",
      "Skanneriin ei saada yhteyttä. Tarkista kaapeli ja virta ja skannaa sitten uudelleen."},
     "The scanner could not be reached. Check its cable and power, then scan again."},
    {Message::ScannerInvalid, Coverage::AllLanguages,
     {"The scanner refused the scan settings.", "Le scanner a refusé les réglages de numérisation.",
      "Der Scanner hat die Scaneinstellungen abgelehnt.",
      "Lo scanner ha rifiutato le impostazioni di acquisizione.",
      "El escáner ha rechazado la configuración de escaneo.",
      "O scanner recusou as configurações de digitalização.",
      "Skannern godtog inte skanningsinställningarna.", "Scanneren afviste scanningsindstillingerne.",
      "Skanneren avviste skanneinnstillingene.", "De scanner heeft de scaninstellingen geweigerd.",
      "Skanneri hylkäsi skannausasetukset."},
     "The scanner refused the scan settings."},
    {Message::ScannerPageIncomplete, Coverage::AllLanguages,
     {"The page did not arrive whole from the scanner. Scan it again.",
      "La page n'est pas arrivée complète depuis le scanner. Numérisez-la à nouveau.",
      "Die Seite kam nicht vollständig vom Scanner an. Scannen Sie sie erneut.",
      "La pagina non è arrivata completa dallo scanner. Acquisirla di nuovo.",
      "La página no llegó completa desde el escáner. Vuelva a escanearla.",
      "A página não chegou completa do scanner. Digitalize-a novamente.",
      "Sidan kom inte fram hel från skannern. Skanna den igen.",
      "Siden kom ikke hel frem fra scanneren. Scan den igen.",
      "Siden kom ikke helt fram fra skanneren. Skann den på nytt.",
      "De pagina is niet volledig van de scanner gekomen. Scan de pagina opnieuw.",
      "Sivu ei tullut skannerista kokonaisena. Skannaa se uudelleen."},
     "The page did not arrive whole from the scanner. Scan it again."},
    {Message::ScannerStoppedSending, Coverage::AllLanguages,
     {"The scanner stopped sending the page, so the scan was stopped. Check the scanner, then scan again.",
      "Le scanner a cessé d'envoyer la page, la numérisation a donc été arrêtée. Vérifiez le scanner, puis "
      "numérisez à nouveau.",
      "Der Scanner hat aufgehört, die Seite zu senden, daher wurde der Scan abgebrochen. Prüfen Sie den "
      "Scanner und scannen Sie dann erneut.",
      "Lo scanner ha smesso di inviare la pagina, perciò l'acquisizione è stata interrotta. Controllare lo "
      "scanner, quindi acquisire di nuovo.",
      "El escáner dejó de enviar la página, por lo que se detuvo el escaneo. Compruebe el escáner y vuelva a "
      "escanear.",
      "O scanner parou de enviar a página, por isso a digitalização foi interrompida. Verifique o scanner e "
      "digitalize novamente.",
      "Skannern slutade skicka sidan, så skanningen avbröts. Kontrollera skannern och skanna sedan igen.",
      "Scanneren holdt op med at sende siden, så scanningen blev afbrudt. Kontrollér scanneren, og scan "
      "derefter igen.",
      "Skanneren sluttet å sende siden, så skanningen ble avbrutt. Kontroller skanneren, og skann deretter på "
      "nytt.",
      "De scanner stuurde de pagina niet verder, dus de scan is afgebroken. Controleer de scanner en scan "
      "daarna opnieuw.",
      "Skanneri lakkasi lähettämästä sivua, joten skannaus keskeytettiin. Tarkista skanneri ja skannaa sitten "
      "uudelleen."},
     "The scanner stopped sending the page, so the scan was stopped. Check the scanner, then scan again."},
    {Message::ScannerAccessDenied, Coverage::AllLanguages,
     {"The program is not allowed to use the scanner.", "Le programme n'a pas le droit d'utiliser le scanner.",
      "Das Programm darf den Scanner nicht verwenden.", "Il programma non è autorizzato a usare lo scanner.",
      "El programa no tiene permiso para usar el escáner.", "O programa não tem permissão para usar o scanner.",
      "Programmet har inte behörighet att använda skannern.",
      "Programmet har ikke tilladelse til at bruge scanneren.",
      "Programmet har ikke tillatelse til å bruke skanneren.",
      "Het programma heeft geen toestemming om de scanner te gebruiken.",
      "Ohjelmalla ei ole lupaa käyttää skanneria."},
     "The program is not allowed to use the scanner."},
    {Message::ScannerNoMemory, Coverage::AllLanguages,
     {"There is not enough memory for the scanned page.", "La mémoire est insuffisante pour la page numérisée.",
      "Für die gescannte Seite ist nicht genug Speicher frei.", "Memoria insufficiente per la pagina acquisita.",
      "No hay memoria suficiente para la página escaneada.",
      "Não há memória suficiente para a página digitalizada.",
      "Det finns inte tillräckligt med minne för den skannade sidan.",
      "Der er ikke nok hukommelse til den scannede side.", "Det er ikke nok minne til den skannede siden.",
      "Er is niet genoeg geheugen voor de gescande pagina.", "Skannatulle sivulle ei ole tarpeeksi muistia."},
     "There is not enough memory for the scanned page."},
    {Message::ScannerUnsupported, Coverage::AllLanguages,
     {"The scanner sends the page in a form the program cannot use.",
      "Le scanner envoie la page sous une forme que le programme ne peut pas utiliser.",
      "Der Scanner sendet die Seite in einer Form, die das Programm nicht verwenden kann.",
      "Lo scanner invia la pagina in un formato che il programma non può usare.",
      "El escáner envía la página en un formato que el programa no puede usar.",
      "O scanner envia a página em um formato que o programa não pode usar.",
      "Skannern skickar sidan i en form som programmet inte kan använda.",
      "Scanneren sender siden i en form, som programmet ikke kan bruge.",
      "Skanneren sender siden i en form som programmet ikke kan bruke.",
      "De scanner stuurt de pagina in een vorm die het programma niet kan gebruiken.",
      "Skanneri lähettää sivun muodossa, jota ohjelma ei voi käyttää."},
     "The scanner sends the page in a form the program cannot use."},
    {Message::ScannerFailed, Coverage::AllLanguages,
     {"The scan failed.", "La numérisation a échoué.", "Der Scan ist fehlgeschlagen.",
      "L'acquisizione non è riuscita.", "El escaneo ha fallado.", "A digitalização falhou.",
      "Skanningen misslyckades.", "Scanningen mislykkedes.", "Skanningen mislyktes.", "Het scannen is mislukt.",
      "Skannaus epäonnistui."},
     "The scan failed."},
};

// Find checks a message against kMessageCount and then indexes the table, so the two sizes must
// agree. With fewer entries than messages, a valid message could index past the end.
static_assert(std::size(kEntries) == static_cast<std::size_t>(kMessageCount),
              "one catalogue entry per message");

// Entry i must be the message with value i, so a lookup is an index.
constexpr bool EntriesInEnumOrder() {
  // Compares each entry's message with its own index. An entry that is swapped, doubled or left
  // out in the middle makes at least one position differ: if entries 3 and 4 change places, the
  // loop already stops at i = 3.
  for (std::size_t i = 0; i < std::size(kEntries); ++i)
    if (static_cast<std::size_t>(kEntries[i].message) != i) return false;
  // Reached when no position differed. The function says nothing about entries missing at the end;
  // the size check above covers those.
  return true;
}
// Evaluated by the compiler, so a misplaced entry stops the build and cannot make the program
// speak the wrong sentence. Nothing is left to check at run time.
static_assert(EntriesInEnumOrder(), "catalogue entries must follow the order of Message");

// Returns the entry of a message, or null when the value is outside the table. The pointer leads
// into a constant table with static storage, so it stays valid for the whole run and nobody frees
// it. The callers test it for null before they read from it.
const Entry* Find(Message message) {
  // The enum value is taken as an int so that both ends can be tested. A Message can hold a value
  // that is not one of its enumerators if it was made by a cast from a number.
  const int i = static_cast<int>(message);
  // Valid values run from 0 to kMessageCount - 1, so kMessageCount itself is already refused.
  if (i < 0 || i >= kMessageCount) return nullptr;
  // No search is needed, because the order check guarantees that position i holds message i.
  return &kEntries[i];
}

// The row of LANGUAGE, or -1 when it is not exactly one of the eleven bits.
int RowOf(int language) {
  // The position in this list is used directly as the index into Entry::rows, so both must keep
  // the same order. Moving a language here without moving its column in the table would give its
  // users another language.
  const std::span<const LanguageInfo> languages = Languages();
  // The comparison is for equality and not a bit test, so a value with several bits set finds no
  // row: 5, English and French together, equals neither 1 nor 4. Spanish, bit 32, is found at
  // position 4.
  for (std::size_t i = 0; i < languages.size(); ++i)
    if (languages[i].bit == language) return static_cast<int>(i);
  // Not an error for the callers: Pick answers with the fallback, and HasOwnRow with false.
  return -1;
}

// Chooses between an entry's row and its fallback. For BottomMayBeClipped, Spanish (32) has row 4
// filled and gets the Spanish text. English (1) finds row 0 null and gets "bottom of document may
// be clipped" from the fallback. Language 0 has no row at all and gets the same fallback.
const char* Pick(const Entry& e, int language) {
  const int row = RowOf(language);
  // The row is tested before it is used as an index, since -1 would read outside the array. The
  // text is tested for null only, not for being empty, so an empty row is returned as it is and
  // the message stays silent in that language.
  if (row >= 0 && e.rows[row] != nullptr) return e.rows[row];
  // Serves two cases: a value that is not a known language, and a known language whose row was
  // left out.
  return e.fallback;
}

// FORMAT with its one "%d" replaced by N. Catalogue formats hold exactly one,
// but a text without it is returned as it stands rather than misread.
std::string FillNumber(std::string_view format, int n) {
  // Works on a copy, as the format is a view of a text that must stay unchanged.
  std::string out(format);
  // A plain search and not a printf call, so the table's text is not interpreted as a format. Any
  // other percent sign would come through unchanged.
  const std::size_t at = out.find("%d");
  // Replaces two characters by as many digits as the number needs. In "select camera %d" the mark
  // is at 14, so camera 2 gives "select camera 2" and camera 12 gives "select camera 12". A
  // negative number keeps its minus sign.
  if (at != std::string::npos) out.replace(at, 2, std::to_string(n));
  // Without a mark this is the text unchanged. An empty format, which a message with an empty row
  // can give, therefore stays empty and does not become a lone number.
  return out;
}

}  // namespace

// Returns the text of a message in a language, with "%d" still in it where the entry has one;
// SelectCameraText and LightLevelText fill it in. An empty result has two possible causes: the
// message is out of range, or the chosen text is empty, as MouseOff is for Italian (16) and
// Spanish (32).
std::string LocalText(Message message, int language) {
  const Entry* e = Find(message);
  // The pointer from Pick is copied into a std::string here, so the caller owns its result and may
  // change it.
  return e ? Pick(*e, language) : std::string();
}

// Returns an entry's fallback without looking at the rows. This is not the same as asking for
// English: ContrastMaximizeOn gives "Contrast Maximize On" for language 1 but an empty string
// here. It equals what LocalText gives for a language it does not know, such as 0.
std::string FallbackText(Message message) {
  const Entry* e = Find(message);
  // An out-of-range message gives an empty string, just as an entry with an empty fallback does;
  // the result does not tell them apart.
  return e ? e->fallback : std::string();
}

// Tells whether LocalText would answer from the language's own row and not from the fallback. An
// empty row counts as its own: for SuperResolutionOn and Dutch (1024) this is true although the
// text is empty. For TopMayBeClipped it is false in each language, since all its rows are N.
bool HasOwnRow(Message message, int language) {
  const Entry* e = Find(message);
  // Worked out before the message is known to be valid, which does no harm because it depends on
  // the language alone.
  const int row = RowOf(language);
  // The order of the tests matters. The entry must exist and the row must not be -1 before the
  // array is read; the && chain stops at the first test that fails.
  return e && row >= 0 && e->rows[row] != nullptr;
}

// Reports the mark stored with the entry and does not count the rows. Use HasOwnRow to learn about
// one particular language; FallbackWhereMissing only says that some of them lack a text.
Coverage MessageCoverage(Message message) {
  const Entry* e = Find(message);
  // An unknown message is reported like one with a single common text. The answer alone therefore
  // does not show that the message exists.
  return e ? e->coverage : Coverage::SameInEveryLanguage;
}

// Maps a mouse menu position to the message that describes it, counted from 0 at the top of the
// list. Item 0 gives MouseMenuScanOcrAndRead and item 12 MouseMenuShutdown. The result is a
// message and not a text, so the caller still chooses the language with LocalText.
std::optional<Message> MouseMenuDescription(int item) {
  // The order here is the menu's order and is independent of the enum. The compiler rejects more
  // messages than kMouseMenuItemCount but accepts fewer: the places left over would hold message
  // 0, which is Ready. When the count grows, add the new item here too.
  static constexpr std::array<Message, kMouseMenuItemCount> kItems = {
      Message::MouseMenuScanOcrAndRead,    Message::MouseMenuSaveToPlayer,
      Message::MouseMenuSelectOperatingMode, Message::MouseMenuSelectCaptureDelay,
      Message::MouseMenuSelectLanguage,    Message::MouseMenuDebugMode,
      Message::MouseMenuSuperResolution,   Message::MouseMenuCameraOrScanner,
      Message::MouseMenuOutputFormat,      Message::MouseMenuReplayPage,
      Message::MouseMenuReplaySentence,    Message::MouseMenuHelp,
      Message::MouseMenuShutdown};
  // Both ends are tested before the array is read, so -1 and kMouseMenuItemCount give no message
  // and do not reach memory outside the list.
  if (item < 0 || item >= kMouseMenuItemCount) return std::nullopt;
  return kItems[item];
}

// Maps an operating mode to the message that announces it: mode 2 gives NeuralWarpOn. The numbers
// are written out case by case, so the mode values do not depend on the order of the enum. A new
// mode needs its own case, or it has no name to announce.
std::optional<Message> OperatingModeName(int mode) {
  switch (mode) {
    case 0: return Message::StandardModeOn;
    case 1: return Message::StraightenColumnsOn;
    case 2: return Message::NeuralWarpOn;
    case 3: return Message::TurboModeOn;
    // Any other number, negative ones included, has no name. The caller must test the result
    // before passing it to LocalText.
    default: return std::nullopt;
  }
}

// Maps a set of page edges to one warning sentence. By the messages in the table, the bits are top
// 1, left 2, right 4 and bottom 8. Mask 11 is 1 + 2 + 8 and gives TopLeftAndBottomMayBeClipped;
// mask 6 is 2 + 4 and gives LeftAndRightMayBeClipped. Each combination needs its own entry because
// the sentences are whole and not put together from parts.
std::optional<Message> EdgeWarning(int mask) {
  // Index = mask; 0 and 13 have no text.
  static constexpr std::array<std::optional<Message>, 16> kByMask = {
      std::nullopt,
      Message::TopMayBeClipped,
      Message::LeftSideMayBeClipped,
      Message::TopAndLeftMayBeClipped,
      Message::RightSideMayBeClipped,
      Message::RightAndTopMayBeClipped,
      Message::LeftAndRightMayBeClipped,
      Message::TopLeftAndRightMayBeClipped,
      Message::BottomMayBeClipped,
      Message::BottomAndTopMayBeClipped,
      Message::LeftAndBottomMayBeClipped,
      Message::TopLeftAndBottomMayBeClipped,
      Message::RightAndBottomMayBeClipped,
      std::nullopt,
      Message::LeftRightAndBottomMayBeClipped,
      Message::AllSidesMayBeClipped};
  // Four bits give the values 0 to 15. A mask with a higher bit set, such as 16, is refused as a
  // whole; its lower four bits are not used on their own.
  if (mask < 0 || mask >= static_cast<int>(kByMask.size())) return std::nullopt;
  // The stored element is itself optional, so a mask inside the range can still give no warning.
  // Callers have to test the result in any case.
  return kByMask[mask];
}

// Names the selected source. Only the value 1 means the scanner; 0 and every other number give the
// document camera, so there is always a name and no failure to handle.
Message CaptureSourceName(int twuvc) {
  return twuvc == 1 ? Message::TwainScanner : Message::DocumentCamera;
}

// The sentence spoken before a page is taken. The test is the same as in CaptureSourceName and
// must stay so, or the program would announce one source when it is selected and another when it
// is used.
Message ReadFromSourcePrompt(int twuvc) {
  return twuvc == 1 ? Message::ReadFromScanner : Message::ReadFromDocumentCamera;
}

// Builds the camera announcement: camera 2 in German (8) gives "wählen Sie Kamera 2", and in an
// unknown language "select camera 2". The number is spoken as given, with no offset added here, so
// a caller that counts from 0 must add 1 itself if people are to hear 1 for the first camera.
std::string SelectCameraText(int cameraNumber, int language) {
  return FillNumber(LocalText(Message::SelectCamera, language), cameraNumber);
}

// Builds the delay announcement with the number first: 10 in French (4) gives "10 secondes", in
// Finnish (2048) "10 sekuntia".
std::string CaptureDelayText(int seconds, int language) {
  // Joined without a space, since each suffix in the table begins with one. The number does not go
  // through FillNumber because this message has no "%d".
  return std::to_string(seconds) + LocalText(Message::SecondsSuffix, language);
}

// Builds the light level announcement. Level 57 gives "light level is 57" in English and
// "Niedriglicht 57" in German; an unknown language gets the fallback's wording, "low light level
// 57". The level is not checked against any range here.
std::string LightLevelText(int level, int language) {
  return FillNumber(LocalText(Message::LightLevel, language), level);
}

namespace {

// Windows-1252 bytes 0x80..0x9F and the characters they stand for; 0 marks
// the five bytes the code page leaves undefined.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Decodes one UTF-8 sequence at S[I], advancing I; nothing when malformed
// (bad lead or continuation byte, truncated, overlong, surrogate, > U+10FFFF).
std::optional<char32_t> DecodeOne(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<std::uint8_t>(s[i]);
  // The number of continuation bytes that the lead byte announces, from 1 to 3.
  int extra;
  // The code point so far. It starts with the payload bits of the lead byte and gains six bits
  // from each continuation byte.
  char32_t cp;
  // The smallest code point that really needs a sequence of this length. A result below it was
  // written with more bytes than necessary and is refused.
  char32_t min;
  // An ASCII byte stands for itself and is a complete sequence, so it returns before the lead byte
  // tests. A zero byte is accepted here like any other.
  if (b0 < 0x80) { ++i; return b0; }
  // The top bits of the lead byte give the length, and the mask removes them: 110xxxxx has one
  // more byte, 1110xxxx two, 11110xxx three. For 0xC3 this leaves 3, for 0xE2 it leaves 2. A
  // continuation byte in lead position (0x80 to 0xBF) and the bytes from 0xF8 up match no pattern
  // and are refused.
  if ((b0 & 0xE0) == 0xC0) { extra = 1; cp = b0 & 0x1F; min = 0x80; }
  else if ((b0 & 0xF0) == 0xE0) { extra = 2; cp = b0 & 0x0F; min = 0x800; }
  else if ((b0 & 0xF8) == 0xF0) { extra = 3; cp = b0 & 0x07; min = 0x10000; }
  else return std::nullopt;
  // The last byte of the sequence is at i + extra and must lie inside the text. With the two bytes
  // E2 82 and i = 0, two more bytes are expected, 0 + 2 is not below 2, and the sequence counts as
  // truncated. This test makes the reads in the loop below valid.
  if (i + extra >= s.size()) return std::nullopt;
  // Adds the continuation bytes in order. For the euro sign, E2 82 AC, the value goes from 2 to
  // 0x82 and then to 0x20AC.
  for (int k = 1; k <= extra; ++k) {
    // Unsigned for the same reason as the lead byte, and to keep sign bits out of the value built
    // from it.
    const auto b = static_cast<std::uint8_t>(s[i + k]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    // Makes room for six bits and puts in the low six of this byte. For C3 A9 that is (3 << 6) |
    // 0x29 = 0xE9, the letter é.
    cp = (cp << 6) | (b & 0x3F);
  }
  // The byte pattern alone does not make a sequence valid. C0 80 gives 0, which is below the
  // minimum 0x80; ED A0 80 gives 0xD800, a surrogate; F4 90 80 80 gives 0x110000, above the last
  // code point. The same upper limit refuses the lead bytes 0xF5 to 0xF7, which the pattern test
  // lets through.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  i += extra + 1;
  return cp;
}

}  // namespace

// Converts UTF-8 to Windows-1252, one byte for each character. It is all or nothing: malformed
// UTF-8 or a character the code page lacks, such as ł (U+0142), gives no result, and no
// replacement character is put in. An empty input is a success with an empty string, so test the
// optional and not the length to detect a failure.
std::optional<std::string> ToWindows1252(std::string_view utf8) {
  std::string out;
  // Each character takes at least one byte in UTF-8 and exactly one in the output, so the result
  // cannot be longer than the input and the string does not have to grow.
  out.reserve(utf8.size());
  std::size_t i = 0;
  // Each pass uses up one whole character. DecodeOne moves i by at least one when it succeeds, and
  // a failure returns, so the loop ends. The condition also gives DecodeOne the valid index it
  // requires.
  while (i < utf8.size()) {
    const std::optional<char32_t> cp = DecodeOne(utf8, i);
    // The bytes converted so far are dropped with the local string; the caller does not see a
    // partial text.
    if (!cp) return std::nullopt;
    // In these two ranges the code page has the same number as Unicode, so no table is needed. The
    // code points 0x80 to 0x9F are left out on purpose: there the code page holds other
    // characters.
    if (*cp < 0x80 || (*cp >= 0xA0 && *cp <= 0xFF)) {
      // The value is at most 0xFF here, so the cast to one byte keeps all of it: é, U+00E9,
      // becomes the byte 0xE9.
      out.push_back(static_cast<char>(*cp));
      continue;
    }
    // Searches the table for the character and uses the position found as the byte's distance from
    // 0x80. Slots holding 0 are skipped, since they mark bytes without a character. A linear
    // search is enough for 32 places, and it is reached only by characters outside the two direct
    // ranges.
    std::size_t k = 0;
    while (k < kHighControls.size() && (kHighControls[k] == 0 || kHighControls[k] != *cp)) ++k;
    // The search ran to the end, so the code page has no byte for this character. That includes
    // the code points U+0080 to U+009F themselves, which are not in the table.
    if (k == kHighControls.size()) return std::nullopt;
    // The position turns back into a byte: the euro sign is at 0 and becomes 0x80, the em dash
    // U+2014 is at 23 and becomes 0x97. With 32 places the highest byte is 0x9F, so these bytes
    // cannot collide with the range from 0xA0 that is copied directly.
    out.push_back(static_cast<char>(0x80 + k));
  }
  // Reached only when each character had a byte. The bytes are no longer UTF-8, so the result must
  // not be given to a function that expects UTF-8.
  return out;
}

}  // namespace pagora
