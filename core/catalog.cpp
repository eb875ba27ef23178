// The message catalog: one read-only block of code page 437 text. Each
// message ends in '$'; a '-' ends it early for the length-prefixed fetch, so
// a message can be addressed at its start or just behind a '-'.
//
// The block is assembled at compile time from the pieces below, and every
// Msg's position is computed from the same pieces, so no offset is counted by
// hand and adding a message cannot shift another one's address.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/messages.h"

namespace qd {
namespace {

struct Piece {
    std::string_view text;    // stored form, '$' included
    Msg at_start;             // the message addressed at the piece's first character
    bool has_behind = false;  // a second message addressed just behind the first '-'
    Msg behind = Msg::IndexDamaged;
};

constexpr Piece P(std::string_view text, Msg m) { return Piece{text, m, false, Msg::IndexDamaged}; }
constexpr Piece P2(std::string_view text, Msg m, Msg behind) { return Piece{text, m, true, behind}; }

// German letters as CP437 escapes; a literal is split after an escape where
// the next letter would otherwise be read as another hex digit.
constexpr Piece kPieces[] = {
    // The standard message table's defaults; the empty entries stand for the
    // positions that are filled but never shown.
    P("Indexliste ist defekt.$", Msg::IndexDamaged),
    P("$", Msg::StdMsg1),
    P("Nicht genug Speicher frei: $", Msg::NotEnoughMemory),
    P("Indexliste nicht zu finden.$", Msg::IndexNotFound),
    P("Datei nicht zu finden oder defekt.$", Msg::FileNotFound),
    P("Abspeichern nicht m\x94glich.$", Msg::CannotSave),
    P("Hilfe nicht m\x94glich.$", Msg::HelpNotPossible),
    P2("- K verf\x81gbar$", Msg::StdMsg6, Msg::KAvailable),
    P(" K gebraucht$", Msg::KNeeded),
    P("$", Msg::StdMsg10),
    P("$", Msg::StdMsg11),
    P("$", Msg::StdMsg12),
    P("$", Msg::StdMsg13),
    P("$", Msg::StdMsg14),
    P("$", Msg::StdMsg15),
    // start-up and locating
    P("Indexlisten Pfadname ist zu lang.$", Msg::PathTooLong),
    P("Suche nach der Indexliste auf ....$", Msg::Searching),
    P("Falsche Version. Bitte neu installieren. $", Msg::WrongVersion),
    // state file
    P("Indexliste kann nicht gefunden werden.$", Msg::StateNotFound),
    P("Indexliste hei\xE1t jetzt:$", Msg::StateNowCalled),
    P("Indexlisten Umschaltung nicht m\x94glich. <$", Msg::SwitchImpossible),
    P("QdUtil w\x84hrend der Verarbeitung gestoppt. Bitte neu starten.$", Msg::UtilStopped),
    P("RuRozud gestoppt. RuRozud mit anderem Pfadnamen erneut starten. $", Msg::RurozudStoppedOtherPath),
    P("RuRozud gestoppt, bitte nochmals aufrufen.$", Msg::RurozudStopped),
    P("Indexliste wird bearbeitet. Bitte sp\x84ter nochmals versuchen.$", Msg::IndexBeingProcessed),
    // user identification
    P("Ihr Benutzername lautet: $", Msg::YourUserName),
    P("Bitte geben Sie Ihren Benutzernamen ein: $", Msg::EnterUserName),
    // activity records
    P(" <Unbekannt> $", Msg::Unknown),
    P("Der Benutzer \"$", Msg::TheUser),
    P("\" $", Msg::QuoteBlank),
    P("indiziert gerade Dateien mit ViVIDAV.$", Msg::IndexingActive),
    P("optimiert die Indexliste mit RuROZUD.$", Msg::CleaningActive),
    P("erstellt mit QdLIST eine Liste der Schl\x81sselw\x94rter.$", Msg::ListingActive),
    P("bearbeitet die Indexliste mit dem Dienstprogramm.$", Msg::UtilityActive),
    P("Sie -$", Msg::You),
    P(" arbeiten mit ViVIDAV bereits auf einem anderen Arbeitsplatz.$", Msg::WorkingElsewhere),
    P("M\x94" "chten Sie fortfahren? (j/n) $", Msg::ContinueQuestion),
    // status reporter
    P("Die Indexliste wird gerade bearbeitet, einen Moment bitte...$", Msg::Busy),
    P("Ich beende diesen Aufruf von ViVIDAV.$", Msg::Ending),
    P("Ung\x81ltiger Benutzername angegeben.$", Msg::InvalidUser),
    P("Ung\x81ltiger Gruppenname angegeben.$", Msg::InvalidGroup),
    P("Diese Gruppe existiert schon. $", Msg::GroupExists),
    P("Dieser Benutzername existiert schon. $", Msg::UserExists),
    P("Zu viele Gruppennamen.$", Msg::TooManyGroups),
    P("Nicht gefunden.$", Msg::NotFound),
    P("Gruppenliste wird erneuert, bitte sp\x84ter nochmals versuchen.$", Msg::GroupsRenewing),
    P("Ung\x81ltiger Administrator Name angegeben. $", Msg::InvalidAdministrator),
    // users and groups, sub index lists
    P("Alle$", Msg::All),
    // screen text tables
    P("Anwendungen \x81" "bertroffen.$", Msg::TooManyApplications),
    P("Programm Abbruch.$", Msg::ProgramAbort),
    // sub index lists
    P("Fehler beim \x99" "ffnen $", Msg::ErrorOpening),
    P(" Dr\x81" "cken Sie eine Taste um fortzufahren. $", Msg::PressKey),
    P("Geben Sie einen Administrator Namen f\x81r diese Indexliste an.$", Msg::GiveAdministrator),
    // configuration
    P("Dieses Zeichen wird bereits als Klammer auf und zu Zeichen benutzt$", Msg::CharUsedAsParen),
    P("Unzul\x84ssige Zeichen ausgew\x84hlt$", Msg::InvalidCharsChosen),
    // restricted field editor
    P(" DIESE FUNKTION WURDE NOCH NICHT IMPLEMENTIERT! DR\x9A" "CKEN SIE <ENTER>$", Msg::NotImplemented),
};

constexpr std::size_t kMsgCount = static_cast<std::size_t>(Msg::NotImplemented) + 1;

constexpr std::size_t block_size() {
    std::size_t n = 10;  // the two five-character markers
    for (const Piece& p : kPieces) n += p.text.size();
    return n;
}

constexpr std::array<char, block_size()> make_block() {
    std::array<char, block_size()> b{};
    std::size_t at = 0;
    for (int i = 0; i < 5; ++i) b[at++] = '@';
    for (const Piece& p : kPieces)
        for (char c : p.text) b[at++] = c;
    for (int i = 0; i < 5; ++i) b[at++] = '~';
    return b;
}

constexpr std::size_t kNoPosition = ~std::size_t{0};

constexpr std::array<std::size_t, kMsgCount> make_positions() {
    std::array<std::size_t, kMsgCount> pos{};
    for (auto& p : pos) p = kNoPosition;
    std::size_t at = 5;
    for (const Piece& p : kPieces) {
        pos[static_cast<std::size_t>(p.at_start)] = at;
        if (p.has_behind) pos[static_cast<std::size_t>(p.behind)] = at + p.text.find('-') + 1;
        at += p.text.size();
    }
    return pos;
}

constexpr auto kBlock = make_block();
constexpr auto kPositions = make_positions();

constexpr bool every_message_placed() {
    for (std::size_t p : kPositions)
        if (p == kNoPosition) return false;
    for (const Piece& p : kPieces)
        if (p.text.empty() || p.text.back() != '$') return false;
    return true;
}
static_assert(every_message_placed(), "every message has a place in the catalog and ends in '$'");

// The body of the block, without the closing marker: no scan runs past it.
constexpr std::string_view kBody(kBlock.data(), kBlock.size() - 5);

std::string_view stored_from(Msg m) {
    std::size_t i = static_cast<std::size_t>(m);
    if (i >= kMsgCount) return {};
    return kBody.substr(kPositions[i]);
}

}  // namespace

std::string fetch_message(int n, Msg m) {
    std::string_view rest = stored_from(m);
    std::size_t end = rest.find_first_of("$-");
    std::string_view text = rest.substr(0, end == std::string_view::npos ? rest.size() : end);
    // The result, blank included, fits both the caller's count and 90.
    int limit = n < 1 ? 1 : (n > 90 ? 90 : n);
    if (text.size() > static_cast<std::size_t>(limit - 1)) text = text.substr(0, limit - 1);
    std::string out(text);
    out += ' ';
    return out;
}

std::string fetch_message_z(Msg m) {
    std::string_view rest = stored_from(m);
    std::size_t end = rest.find('$');
    std::string out = " ";
    out += rest.substr(0, end == std::string_view::npos ? rest.size() : end);
    if (out.back() != ' ') out += ' ';
    return out;
}

}  // namespace qd
