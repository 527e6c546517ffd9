/*
 * Builds in memory the content of a small Italian science book: two sections, three units of two
 * lessons each, their exercises and a glossary, with pictures held as pointers to drawing
 * functions. The first call of book() runs makeBook(), and later calls get the same constant
 * object. makeBook() gathers what water(), air(), plants() and glossary() return; water() also
 * takes an interactive sheet and a QTI exercise from their own builders. The parts refer to one
 * another by plain values (section ids, unit positions, page numbers, glossary terms), so a change
 * to one of these must be carried by hand to the places that use it. Resource ids come from
 * pgridFor(), which gives the same id for the same name.
 */
#include "bookdata.h"

#include "pictures.h"

#include <QUuid>

namespace samplebook {

namespace {

// The units keep the pgrids of the hand-written test book, so the two books name
// the same units.
const QString kUnitPgrid = QStringLiteral("6f1c2a4e-0b7d-4c1e-9a51-3d2f8e7b1a0%1");

// The interactive sheet of the water unit: one exercise of every kind of field.
InteractiveSheet statesSheet()
{
    // The nested braces below fill the structs by position, and many neighbouring members are
    // strings. A member moved or inserted in the header would shift the values, often without a
    // compile error.
    InteractiveSheet sheet;
    // The id hangs on this name and not on the file path or the title, so those can change while
    // the id stays. The name must differ from the others given to pgridFor(), or two resources
    // would share one id.
    sheet.pgrid = pgridFor(QStringLiteral("u1/sheet"));
    sheet.file = QStringLiteral("schede/scheda_stati.pdf");
    sheet.title = QStringLiteral("Gli stati dell'acqua");
    sheet.linkTitle = QStringLiteral("Scheda interattiva: gli stati dell'acqua");
    sheet.instructions = QStringLiteral(
        "Rispondi e premi «Verifica»: le risposte giuste diventano verdi, le sbagliate rosse; parole e figure fuori "
        "posto tornano indietro. «Mostra soluzione» dà le risposte giuste.");
    // Each entry holds the text before the gap, the text after it, the typed answer, an empty list
    // of options and 0 for the option number. In "100|cento" the bar parts two forms of one
    // answer, the figure and the word.
    sheet.fillIns = {{QStringLiteral("Quando il ghiaccio si scioglie avviene la"),
                      QStringLiteral("."),
                      QStringLiteral("fusione"),
                      {},
                      0},
                     {QStringLiteral("A livello del mare l'acqua pura bolle a"),
                      QStringLiteral("gradi."),
                      QStringLiteral("100|cento"),
                      {},
                      0},
                     {QStringLiteral("Il vapore che si raffredda torna liquido: è la"),
                      QStringLiteral("."),
                      QStringLiteral("condensazione"),
                      {},
                      0}};
    // The page is written into the text: the unit starts at page 1 and its first lesson, with the
    // "remember" box, is one page on, so page 2. It must follow the unit's firstPage if that
    // changes.
    sheet.hint = QStringLiteral("Rileggi «Ricorda» a pagina 2.");
    // One list serves three purposes: the options of both choices, the numbers that pick the right
    // option, and the answer of the list exercise at the end. Its order, coldest to hottest, is
    // therefore part of the answers; reordering it would make them wrong.
    const QStringList states = {QStringLiteral("solido"), QStringLiteral("liquido"), QStringLiteral("aeriforme")};
    // These fill the same five positions as the gaps above, the other way round: the typed answer
    // is empty and the options are given. The last number counts the options from 1, so 1 is
    // "solido" for ice and 3 is "aeriforme" for vapour. Here 0 would name no option, which is the
    // value the gaps carry.
    sheet.choices = {
        {QStringLiteral("Il ghiaccio e la neve sono acqua allo stato"), QStringLiteral("."), QString(), states, 1},
        {QStringLiteral("Il vapore acqueo è acqua allo stato"), QStringLiteral("e non si vede."), QString(), states,
         3}};
    // The flag is the right answer. The first statement must agree with the true-or-false exercise
    // in water(), which calls the opposite claim about clouds false.
    sheet.statements = {{QStringLiteral("Le nuvole sono fatte di minuscole goccioline d'acqua."), true},
                        {QStringLiteral("L'acqua evapora soltanto quando bolle."), false},
                        {QStringLiteral("Sotto 0 °C l'acqua pura diventa ghiaccio."), true}};
    // Each row is already a right pair, so the pairing itself is the answer key. The four pairs
    // repeat the "remember" box of the first lesson in water(), and the two should change
    // together.
    sheet.matches = {{QStringLiteral("fusione"), QStringLiteral("da solido a liquido")},
                     {QStringLiteral("evaporazione"), QStringLiteral("da liquido ad aeriforme")},
                     {QStringLiteral("condensazione"), QStringLiteral("da aeriforme a liquido")},
                     {QStringLiteral("solidificazione"), QStringLiteral("da liquido a solido")}};
    // The order matters: the pictures below name their column by its position here.
    sheet.columns = {QStringLiteral("Solido"), QStringLiteral("Liquido"), QStringLiteral("Aeriforme")};
    // The last number is the right column, counted from 0, unlike the choices above, which count
    // from 1. Steam has 2 (Aeriforme), the ice cube and the snowflake 0 (Solido), the drop 1
    // (Liquido). The pictures are listed out of column order, and one column may take several of
    // them.
    sheet.pictures = {{QStringLiteral("vapore.png"), &drawSteam, 2},
                      {QStringLiteral("cubetto.png"), &drawIceCube, 0},
                      {QStringLiteral("goccia.png"), &drawWaterDrop, 1},
                      {QStringLiteral("fiocco.png"), &drawSnowflake, 0}};
    // The prompt asks for three lines in a fixed order, so it fits the answer below only while
    // that list has three entries sorted from cold to hot.
    sheet.listPrompt = QStringLiteral("Scrivi i tre stati dell'acqua, dal più freddo al più caldo, uno per riga.");
    sheet.listAnswer = states;
    return sheet;
}

// The QTI exercise of the water unit: the words of a text coloured by their state.
QtiExercise statesColours()
{
    // The answer key sits inside the text itself: the colours come first, and the marked words
    // then point at them by position.
    QtiExercise qti;
    qti.pgrid = pgridFor(QStringLiteral("u1/qti"));
    qti.file = QStringLiteral("qti/colora_stati.xml");
    qti.title = QStringLiteral("Colora gli stati dell'acqua");
    qti.linkTitle = QStringLiteral("Esercizio: colora gli stati dell'acqua");
    // The four words in bold are the same four that the text below marks with brackets. A word
    // added to or taken from one must be added to or taken from the other.
    qti.instructions = QStringLiteral(
        "Seleziona le parole <b>neve</b>, <b>ghiaccio</b>, <b>pioggia</b> e <b>vapore</b> e colora ciascuna con lo "
        "stato dell'acqua che indica.");
    // The position of a colour in this list is the number used in the text, from 0. A new state
    // goes at the end, or the marks already written would point at the wrong colour.
    qti.colours = {{QStringLiteral("solido"), QStringLiteral("Solido"), QColor(0x66, 0xcc, 0xff)},
                   {QStringLiteral("liquido"), QStringLiteral("Liquido"), QColor(0x7c, 0xdc, 0x6e)},
                   {QStringLiteral("aeriforme"), QStringLiteral("Aeriforme"), QColor(0xff, 0xaa, 0x50)}};
    // A mark is [word|n], with n the position of the right colour above: "neve" and "ghiaccio"
    // have 0 (solido), "pioggia" 1 (liquido), "vapore" 2 (aeriforme). The brackets and the bar are
    // thus taken and can't stand in the text as plain characters.
    qti.text = QStringLiteral("D'inverno sulle montagne cade la [neve|0] e il lago si copre di [ghiaccio|0]. In "
                              "primavera la [pioggia|1] riempie i fiumi; d'estate il Sole scalda il mare e il "
                              "[vapore|2] sale verso il cielo.");
    return qti;
}

// The first unit and the fullest: besides the two lessons and the exercises that the other units
// have too, it carries the interactive sheet, the QTI exercise and the annotatedCopy flag.
Unit water()
{
    Unit u;
    u.number = 1;
    // The number becomes the last digit of the id: 1 gives an id ending in 1a01. The pattern
    // leaves room for one digit, so a unit 10 would make the last group 13 digits long and no
    // longer a valid UUID. 0 is taken as well, being the namespace id in pgridFor().
    u.pgrid = kUnitPgrid.arg(1);
    // Must equal the id of one of the sections listed in makeBook().
    u.section = QStringLiteral("s1");
    u.title = QStringLiteral("L'acqua");
    u.accent = QColor(0x1f, 0x6f, 0xb2);
    u.light = QColor(0xdc, 0xeb, 0xf7);
    u.intro = QStringLiteral(
        "Bevi un bicchiere d'acqua, guardi la pioggia dalla finestra, fai un pupazzo di neve: l'acqua è "
        "sempre con te. In questa unità scoprirai perché l'acqua cambia aspetto e come viaggia senza sosta "
        "tra il mare, il cielo e la terra.");
    // The punctuation belongs to the texts: a semicolon after each goal and a full stop after the
    // last. Moving or adding a goal at the end means changing both marks.
    u.goals = {QStringLiteral("riconoscere i tre stati dell'acqua;"), QStringLiteral("descrivere i passaggi di stato;"),
               QStringLiteral("spiegare il ciclo dell'acqua;"),
               QStringLiteral("fare un semplice esperimento sull'evaporazione.")};
    // Spelled exactly as the terms of glossary(), capital letter included. The keywords of the
    // three units together are its eight terms, so a new keyword needs an entry there too.
    u.keywords = {QStringLiteral("Aeriforme"), QStringLiteral("Evaporazione"), QStringLiteral("Condensazione")};
    // Stores the address of the function and draws nothing at this point. The same holds for the
    // pictures of the lessons and of the sheet.
    u.openerPicture = &drawSeaLandscape;

    Lesson states;
    states.title = QStringLiteral("Gli stati dell'acqua");
    states.subtitle = QStringLiteral("I passaggi di stato");
    states.paragraphs = {
        QStringLiteral("L'acqua è la sostanza più diffusa sulla Terra: copre circa tre quarti della superficie del "
                       "pianeta e si trova nei mari, nei fiumi, nei laghi, nei ghiacciai e perfino nell'aria che "
                       "respiriamo."),
        QStringLiteral("In natura l'acqua si presenta in tre <b>stati</b>: <b>solido</b> (il ghiaccio e la neve), "
                       "<b>liquido</b> (l'acqua dei fiumi e del rubinetto) e <b>aeriforme</b> (il vapore acqueo, "
                       "che non si vede).")};
    // The temperatures given here are the ground for answers elsewhere: 100 for the gap in the
    // sheet and for the second exercise of this unit, 0 °C for the third true-or-false statement
    // of the sheet.
    states.more = {QStringLiteral(
        "Quando scaldiamo il ghiaccio, a 0 °C comincia a <b>fondere</b> e diventa acqua liquida. Se continuiamo a "
        "scaldare, a 100 °C l'acqua <b>bolle</b> e si trasforma in vapore. Raffreddando il vapore si ottiene di nuovo "
        "acqua: è la <b>condensazione</b>. Raffreddando l'acqua sotto 0 °C si ottiene ghiaccio: è la "
        "<b>solidificazione</b>.")};
    states.picture = &drawStatesOfWater;
    states.caption = QStringLiteral("Il ghiaccio, l'acqua e il vapore sono la stessa sostanza in tre stati diversi.");
    states.remember = QStringLiteral(
        "<b>Fusione</b>: da solido a liquido. <b>Evaporazione</b>: da liquido ad aeriforme. <b>Condensazione</b>: da "
        "aeriforme a liquido. <b>Solidificazione</b>: da liquido a solido.");
    states.tryIt = QStringLiteral("Metti un cubetto di ghiaccio in un piattino e osservalo ogni cinque minuti. Quanto "
                                  "tempo impiega a <b>fondere</b>?");
    // The first lesson of a unit gets a reading and no worksheet, the second a worksheet and no
    // reading. The member left out keeps its default value, so code that walks the lessons must
    // expect either one to be unset.
    states.reading = {QStringLiteral("audio/stati_acqua.mp3"), QStringLiteral("Ascolta: gli stati dell'acqua"),
                      pgridFor(QStringLiteral("u1/audio"))};

    Lesson cycle;
    cycle.title = QStringLiteral("Il ciclo dell'acqua");
    cycle.subtitle = QStringLiteral("Un viaggio senza fine");
    cycle.paragraphs = {
        QStringLiteral("L'acqua della Terra è sempre la stessa da milioni di anni: si muove di continuo tra il mare, "
                       "l'aria e la terraferma. Questo movimento si chiama <b>ciclo dell'acqua</b>."),
        QStringLiteral("Il calore del Sole fa <b>evaporare</b> l'acqua dei mari, dei laghi e dei fiumi. Il vapore "
                       "sale verso l'alto, dove l'aria è più fredda, e si <b>condensa</b> in minuscole goccioline "
                       "che formano le nuvole.")};
    cycle.more = {QStringLiteral(
        "Quando le goccioline diventano troppo pesanti cadono sotto forma di pioggia, neve o grandine: sono le "
        "<b>precipitazioni</b>. Una parte dell'acqua scorre in superficie e torna al mare attraverso i fiumi; "
        "un'altra parte penetra nel terreno e forma le <b>falde</b> sotterranee.")};
    cycle.picture = &drawWaterCycle;
    cycle.caption =
        QStringLiteral("Il ciclo dell'acqua: evaporazione, condensazione, precipitazione e ritorno al mare.");
    cycle.remember = QStringLiteral("Il motore del ciclo dell'acqua è il <b>calore del Sole</b>.");
    cycle.tryIt = QStringLiteral("Appoggia un coperchio freddo sopra una pentola d'acqua calda: che cosa si forma "
                                 "sotto il coperchio? Come si chiama questo passaggio di stato?");
    // A worksheet holds its file, its link title, the steps in the order the pupil follows them,
    // and its id. The steps carry no numbers of their own.
    cycle.worksheet = {QStringLiteral("schede/scheda_evaporazione.pdf"),
                       QStringLiteral("Scheda di lavoro: osserva l'evaporazione"),
                       {QStringLiteral("Versa la stessa quantità d'acqua in due piattini uguali."),
                        QStringLiteral("Metti un piattino al sole e l'altro all'ombra."),
                        QStringLiteral("Dopo due ore osserva quanta acqua è rimasta in ciascun piattino."),
                        QStringLiteral("Disegna e scrivi che cosa hai osservato. Perché c'è una differenza?")},
                       pgridFor(QStringLiteral("u1/worksheet"))};
    // The list takes copies, so both lessons must be complete by now: a change made to them after
    // this line would not reach the unit.
    u.lessons = {states, cycle};

    // Each exercise holds its kind, its text and its answer, with one run of four underscores in
    // the text where the answer goes. In the true-or-false one the answer begins with the verdict
    // and may add the reason.
    u.exercises = {{QStringLiteral("Completa"),
                    QStringLiteral("Il passaggio dallo stato liquido allo stato aeriforme si chiama ____."),
                    QStringLiteral("evaporazione")},
                   {QStringLiteral("Completa"), QStringLiteral("A livello del mare l'acqua pura bolle a ____ gradi."),
                    QStringLiteral("100")},
                   {QStringLiteral("Vero o falso"),
                    QStringLiteral("Le nuvole sono fatte di vapore acqueo invisibile. ____"),
                    QStringLiteral("Falso: sono goccioline d'acqua")},
                   {QStringLiteral("Rispondi"), QStringLiteral("Qual è il motore del ciclo dell'acqua? ____"),
                    QStringLiteral("il calore del Sole")}};
    u.drawPrompt = QStringLiteral("Disegna il ciclo dell'acqua e scrivi il nome di ogni passaggio.");
    // reviewUnit is the position in the book's list of units, from 0, while number counts from 1;
    // here the unit points at itself. reviewPage is counted from the first page of that unit: 1 +
    // 1 gives the page 2 named in reviewText, which has to be kept in step by hand.
    u.reviewUnit = 0;
    u.reviewPage = 1;
    u.reviewText = QStringLiteral("Non ricordi i passaggi di stato? Ripassa a pagina 2.");
    // Neither air() nor plants() sets this flag, the sheet or the QTI exercise. They keep the
    // defaults of Unit there, and a reader of the book has to allow for units without them.
    u.annotatedCopy = true;
    u.firstPage = 1;
    u.sheet = statesSheet();
    u.qti = statesColours();
    return u;
}

// Same build as water(), without the sheet and the QTI exercise. It shares the section "s1" with
// it and starts at page 5, four pages after the first unit.
Unit air()
{
    Unit u;
    u.number = 2;
    u.pgrid = kUnitPgrid.arg(2);
    u.section = QStringLiteral("s1");
    u.title = QStringLiteral("L'aria");
    u.accent = QColor(0x1d, 0x8a, 0x7e);
    u.light = QColor(0xd8, 0xf0, 0xec);
    u.intro = QStringLiteral(
        "Non la vedi e non la tocchi, eppure senza aria non potresti vivere nemmeno pochi minuti. In questa unità "
        "scoprirai di che cosa è fatta l'aria e perché, anche se è leggerissima, ha un peso.");
    u.goals = {QStringLiteral("dire quali gas formano l'aria;"), QStringLiteral("leggere un grafico a torta;"),
               QStringLiteral("spiegare che cos'è la pressione atmosferica;"),
               QStringLiteral("usare il barometro per prevedere il tempo.")};
    u.keywords = {QStringLiteral("Atmosfera"), QStringLiteral("Pressione atmosferica")};
    u.openerPicture = &drawSkyWithBalloon;

    Lesson what;
    what.title = QStringLiteral("Che cos'è l'aria");
    what.subtitle = QStringLiteral("Un miscuglio di gas");
    what.paragraphs = {
        QStringLiteral("L'aria è intorno a noi anche se non la vediamo: è un <b>miscuglio di gas</b> trasparente, "
                       "senza colore e senza odore, che avvolge la Terra e forma l'<b>atmosfera</b>."),
        QStringLiteral("Il gas più abbondante è l'<b>azoto</b>, che ne costituisce circa il 78%. Segue "
                       "l'<b>ossigeno</b>, circa il 21%, indispensabile per la respirazione degli esseri viventi.")};
    what.more = {QStringLiteral(
        "Il restante 1% è formato da altri gas, tra cui l'<b>anidride carbonica</b>, che le piante usano per "
        "produrre il loro nutrimento, e il vapore acqueo. Nell'aria ci sono anche polveri e pollini.")};
    what.picture = &drawAirComposition;
    what.caption = QStringLiteral("La composizione dell'aria secca.");
    // The three shares add up to 100 and repeat the figures of the lesson's own text above (78, 21
    // and the remaining 1), so a change to one belongs in both places.
    what.remember = QStringLiteral("L'aria è un <b>miscuglio</b>: azoto (78%), ossigeno (21%) e altri gas (1%).");
    what.tryIt = QStringLiteral(
        "Soffia dentro un palloncino e chiudilo: che cosa lo gonfia? Prova a spiegarlo con le parole della lezione.");
    what.reading = {QStringLiteral("audio/aria.mp3"), QStringLiteral("Ascolta: che cos'è l'aria"),
                    pgridFor(QStringLiteral("u2/audio"))};

    Lesson pressure;
    pressure.title = QStringLiteral("La pressione atmosferica");
    pressure.subtitle = QStringLiteral("L'aria ha un peso");
    pressure.paragraphs = {
        QStringLiteral("Anche se è leggera, l'aria ha un <b>peso</b>. Lo strato d'aria che sta sopra di noi preme su "
                       "tutte le cose: questa spinta si chiama <b>pressione atmosferica</b>."),
        QStringLiteral("La pressione si misura con il <b>barometro</b>. In montagna la pressione è più bassa che al "
                       "mare, perché sopra di noi c'è meno aria.")};
    pressure.more = {QStringLiteral(
        "Quando la pressione scende, spesso il tempo peggiora e arriva la pioggia; quando sale, di solito torna il "
        "bel tempo. Per questo il barometro è uno strumento importante per le previsioni del tempo.")};
    pressure.picture = &drawBarometer;
    pressure.caption = QStringLiteral("Il barometro misura la pressione dell'aria.");
    pressure.remember = QStringLiteral("La pressione atmosferica <b>diminuisce</b> salendo di quota.");
    pressure.tryIt = QStringLiteral("Ascolta le previsioni del tempo alla televisione: quando parlano di <b>alta</b> e "
                                    "di <b>bassa pressione</b>, che tempo annunciano?");
    pressure.worksheet = {QStringLiteral("schede/scheda_pressione.pdf"),
                          QStringLiteral("Scheda di lavoro: l'aria preme"),
                          {QStringLiteral("Riempi un bicchiere d'acqua fino all'orlo."),
                           QStringLiteral("Appoggia sopra un cartoncino e tienilo fermo con la mano."),
                           QStringLiteral("Capovolgi il bicchiere sopra una bacinella e togli la mano."),
                           QStringLiteral("Che cosa succede al cartoncino? Spiega perché con le tue parole.")},
                          pgridFor(QStringLiteral("u2/worksheet"))};
    u.lessons = {what, pressure};

    u.exercises = {{QStringLiteral("Completa"), QStringLiteral("Il gas più abbondante nell'aria è l'____."),
                    QStringLiteral("azoto")},
                   {QStringLiteral("Completa"), QStringLiteral("Lo strumento che misura la pressione è il ____."),
                    QStringLiteral("barometro")},
                   {QStringLiteral("Vero o falso"),
                    QStringLiteral("In montagna la pressione è più alta che al mare. ____"), QStringLiteral("Falso")},
                   {QStringLiteral("Rispondi"),
                    QStringLiteral("Quale gas usano le piante per produrre il nutrimento? ____"),
                    QStringLiteral("l'anidride carbonica")}};
    u.drawPrompt = QStringLiteral("Disegna un barometro che annuncia bel tempo.");
    // Position 1 in the book's list is this same unit, whose number is 2. With its first page at 5
    // and reviewPage at 1, the page is 5 + 1 = 6, as the text says.
    u.reviewUnit = 1;
    u.reviewPage = 1;
    u.reviewText = QStringLiteral("Ripassa la composizione dell'aria a pagina 6.");
    u.firstPage = 5;
    return u;
}

// The one unit of the section "s2", and the one whose review leads to another unit rather than
// back to itself.
Unit plants()
{
    Unit u;
    u.number = 3;
    u.pgrid = kUnitPgrid.arg(3);
    u.section = QStringLiteral("s2");
    u.title = QStringLiteral("Le piante");
    u.accent = QColor(0x4c, 0x8c, 0x2b);
    u.light = QColor(0xe2, 0xf0, 0xd6);
    u.intro = QStringLiteral(
        "Un albero del parco, l'erba del prato, il basilico sul balcone: le piante sono ovunque. In questa unità "
        "scoprirai come sono fatte e come riescono a prepararsi il cibo da sole, usando la luce del Sole.");
    u.goals = {QStringLiteral("riconoscere le parti di una pianta;"),
               QStringLiteral("dire a che cosa serve ogni parte;"), QStringLiteral("spiegare la fotosintesi;"),
               QStringLiteral("osservare la crescita di un seme.")};
    u.keywords = {QStringLiteral("Linfa"), QStringLiteral("Clorofilla"), QStringLiteral("Fotosintesi")};
    u.openerPicture = &drawMeadow;

    Lesson parts;
    parts.title = QStringLiteral("Le parti della pianta");
    parts.subtitle = QStringLiteral("Radice, fusto e foglie");
    parts.paragraphs = {
        QStringLiteral("Le piante sono esseri viventi: nascono, si nutrono, crescono, si riproducono e muoiono. Una "
                       "pianta è formata da tre parti principali: la <b>radice</b>, il <b>fusto</b> e le "
                       "<b>foglie</b>."),
        QStringLiteral("La radice fissa la pianta al terreno e assorbe l'acqua e i sali minerali. Il fusto sostiene "
                       "la pianta e trasporta la <b>linfa</b> dalle radici alle foglie.")};
    parts.more = {QStringLiteral(
        "Le foglie sono il laboratorio della pianta: qui si produce il nutrimento. Molte piante hanno anche i "
        "<b>fiori</b>, da cui nascono i frutti e i semi.")};
    parts.picture = &drawPlantParts;
    parts.caption = QStringLiteral("Le parti di una pianta con il fiore.");
    parts.remember = QStringLiteral(
        "Radice: <b>assorbe</b>. Fusto: <b>sostiene e trasporta</b>. Foglia: <b>produce il nutrimento</b>.");
    parts.tryIt = QStringLiteral(
        "Osserva una pianta del giardino o del balcone e disegna sul quaderno le sue parti con i loro nomi.");
    parts.reading = {QStringLiteral("audio/piante.mp3"), QStringLiteral("Ascolta: le parti della pianta"),
                     pgridFor(QStringLiteral("u3/audio"))};

    Lesson food;
    food.title = QStringLiteral("La fotosintesi");
    food.subtitle = QStringLiteral("Come si nutrono le piante");
    food.paragraphs = {
        QStringLiteral("Le piante verdi producono da sole il proprio nutrimento con la <b>fotosintesi "
                       "clorofilliana</b>. Per farlo usano la luce del Sole, l'acqua assorbita dalle radici e "
                       "l'<b>anidride carbonica</b> presa dall'aria."),
        QStringLiteral("La sostanza verde delle foglie, la <b>clorofilla</b>, cattura l'energia della luce. Con questa "
                       "energia la pianta trasforma acqua e anidride carbonica in <b>zuccheri</b>.")};
    food.more = {QStringLiteral(
        "Durante la fotosintesi le piante liberano nell'aria <b>ossigeno</b>: per questo i boschi e i prati sono "
        "importanti anche per noi, che respiriamo l'ossigeno.")};
    food.picture = &drawPhotosynthesis;
    food.caption =
        QStringLiteral("Nella fotosintesi entrano luce, acqua e anidride carbonica; escono zuccheri e ossigeno.");
    food.remember = QStringLiteral("Luce + acqua + anidride carbonica danno <b>zuccheri e ossigeno</b>.");
    food.tryIt = QStringLiteral("Metti una piantina al buio per una settimana e un'altra vicino alla finestra: che "
                                "differenza noti nel colore delle foglie?");
    food.worksheet = {QStringLiteral("schede/scheda_fagiolo.pdf"),
                      QStringLiteral("Scheda di lavoro: fai germogliare un fagiolo"),
                      {QStringLiteral("Metti del cotone bagnato in un vasetto di vetro."),
                       QStringLiteral("Appoggia un fagiolo tra il cotone e il vetro."),
                       QStringLiteral("Tieni il vasetto vicino a una finestra e bagna il cotone ogni giorno."),
                       QStringLiteral("Ogni due giorni disegna il fagiolo: quale parte spunta per prima?")},
                      pgridFor(QStringLiteral("u3/worksheet"))};
    u.lessons = {parts, food};

    u.exercises = {{QStringLiteral("Completa"), QStringLiteral("La parte della pianta che assorbe l'acqua è la ____."),
                    QStringLiteral("radice")},
                   {QStringLiteral("Completa"), QStringLiteral("La sostanza verde delle foglie si chiama ____."),
                    QStringLiteral("clorofilla")},
                   {QStringLiteral("Vero o falso"),
                    QStringLiteral("Durante la fotosintesi le piante liberano ossigeno. ____"), QStringLiteral("Vero")},
                   {QStringLiteral("Rispondi"), QStringLiteral("Da dove prende l'acqua la pianta? ____"),
                    QStringLiteral("dal terreno, con le radici")}};
    u.drawPrompt = QStringLiteral("Disegna una pianta con il fiore e scrivi il nome delle sue parti.");
    // The water the roots take comes from the rain: back to the water cycle.
    u.reviewUnit = 0;
    // Counted from the first page of the water unit, not of this one: 1 + 2 gives page 3, where
    // the lesson on the water cycle stands. Giving water() another first page would change the
    // number in the text below as well.
    u.reviewPage = 2;
    u.reviewText = QStringLiteral("L'acqua delle radici viene dalla pioggia: ripassa a pagina 3.");
    // The units start at pages 1, 5 and 9, four pages apart. A unit that grows moves the first
    // page of those after it, and with it the page numbers written in the review texts.
    u.firstPage = 9;
    return u;
}

// The terms are in alphabetical order as written; nothing here sorts them, so a new one has to be
// put in its place. The third value names a recording of the term and is empty where there is
// none. The definitions carry their own paragraph tags, unlike the paragraphs of the lessons.
QList<GlossaryEntry> glossary()
{
    return {
        {QStringLiteral("Aeriforme"),
         QStringLiteral("<p>Stato della materia dei gas e dei vapori: non ha forma né volume propri e occupa tutto lo "
                        "spazio che trova.</p>"),
         QString()},
        {QStringLiteral("Atmosfera"),
         QStringLiteral("<p>Lo strato d'<b>aria</b> che avvolge la Terra. Ci protegge dai raggi del Sole e ci permette "
                        "di respirare.</p>"),
         QString()},
        {QStringLiteral("Clorofilla"),
         QStringLiteral("<p>La sostanza verde delle foglie che cattura l'energia della luce per la fotosintesi.</p>"),
         QString()},
        {QStringLiteral("Condensazione"),
         QStringLiteral("<p>Passaggio dallo stato aeriforme allo stato liquido, per esempio quando il vapore forma "
                        "goccioline su un vetro freddo.</p>"),
         QString()},
        {QStringLiteral("Evaporazione"),
         QStringLiteral("<p>Passaggio lento dallo stato liquido allo stato aeriforme: l'acqua di una pozzanghera "
                        "evapora al sole.</p>"),
         QStringLiteral("evaporazione.mp3")},
        {QStringLiteral("Fotosintesi"),
         QStringLiteral("<p>Il modo in cui le piante verdi producono zuccheri con luce, acqua e anidride carbonica, "
                        "liberando ossigeno.</p>"),
         QString()},
        {QStringLiteral("Linfa"),
         QStringLiteral("<p>Il liquido che scorre nel fusto e porta acqua, sali minerali e zuccheri in tutta la "
                        "pianta.</p>"),
         QString()},
        {QStringLiteral("Pressione atmosferica"),
         QStringLiteral("<p>La spinta che l'aria esercita su tutte le cose a causa del suo peso. Si misura con il "
                        "barometro.</p>"),
         QString()},
    };
}

// Puts the parts together. It and the functions it calls must not call book(): they run while its
// static object is being built, and entering that initialisation again is undefined behaviour.
Book makeBook()
{
    Book b;
    // The last digit is the ISBN-13 check digit. With weights 1 and 3 in turn, the first twelve
    // digits sum to 9 + 21 + 8 + 24 + 8 + 3 = 73, and 7 more reach 80. A changed digit needs a new
    // check digit.
    b.isbn = QStringLiteral("9788800000017");
    b.title = QStringLiteral("Scienze in pratica");
    b.authors = QStringLiteral("Anna Rossi, Bruno Bianchi");
    b.publisher = QStringLiteral("Edizioni Orvessa");
    b.year = QStringLiteral("2024");
    // The units refer to these ids: "s1" in water() and air(), "s2" in plants(). Renaming one here
    // means renaming it there.
    b.sections = {{QStringLiteral("s1"), QStringLiteral("Parte prima - La materia intorno a noi")},
                  {QStringLiteral("s2"), QStringLiteral("Parte seconda - Gli esseri viventi")}};
    // The order is part of the data: reviewUnit counts along this list from 0, and the unit
    // numbers and first pages rise with it. Inserting a unit ahead of another shifts the positions
    // that the reviews rely on.
    b.units = {water(), air(), plants()};
    b.glossary = glossary();
    b.glossaryName = QStringLiteral("glossario");
    b.glossaryTitle = QStringLiteral("Glossario di scienze");
    return b;
}

} // namespace

// The book is built on the first call and lives until the program ends, so the reference may be
// kept. C++ guarantees one initialisation even when several threads make the first call together.
// Being constant, it can't be changed by one caller under another.
const Book& book()
{
    static const Book theBook = makeBook();
    return theBook;
}

// A version 5 UUID is a SHA-1 hash of the namespace and the name, with no time or chance in it, so
// each run gives a resource the id it had before. "u1/audio" and "u2/audio" give different ids; a
// renamed resource gets a new one.
QString pgridFor(const QString& name)
{
    // Changing this value would change the id of each resource named through this function. The
    // ids of the units come from kUnitPgrid and would stay.
    static const QUuid space(QStringLiteral("{6f1c2a4e-0b7d-4c1e-9a51-3d2f8e7b1a00}"));
    // Without the braces the result has the same form as the unit ids, which are written out
    // plainly; with them, the two kinds would not look alike.
    return QUuid::createUuidV5(space, name).toString(QUuid::WithoutBraces);
}

} // namespace samplebook
