#pragma once

// The illustrations of the sample book, drawn with QPainter in vector form so that
// they stay sharp in the PDF pages and small on disk. Each fills the rectangle it is
// given; the rectangle's proportions are about 4:3 for the lesson pictures and
// 2:1 for the unit openers.

class QPainter;
class QRectF;

namespace samplebook {

// Unit openers and cover.
void drawSeaLandscape(QPainter& p, const QRectF& r);
void drawSkyWithBalloon(QPainter& p, const QRectF& r);
void drawMeadow(QPainter& p, const QRectF& r);

// Lesson pictures.
void drawStatesOfWater(QPainter& p, const QRectF& r);
void drawWaterCycle(QPainter& p, const QRectF& r);
void drawAirComposition(QPainter& p, const QRectF& r);
void drawBarometer(QPainter& p, const QRectF& r);
void drawPlantParts(QPainter& p, const QRectF& r);
void drawPhotosynthesis(QPainter& p, const QRectF& r);

// The pictures that the pupil sorts on the interactive sheet (square).
void drawIceCube(QPainter& p, const QRectF& r);
void drawSnowflake(QPainter& p, const QRectF& r);
void drawWaterDrop(QPainter& p, const QRectF& r);
void drawSteam(QPainter& p, const QRectF& r);

// Icons of the page items (square).
void drawWorksheetIcon(QPainter& p, const QRectF& r);
void drawPageLinkIcon(QPainter& p, const QRectF& r);
void drawToggleIcon(QPainter& p, const QRectF& r);
void drawGlossaryIcon(QPainter& p, const QRectF& r);
void drawExercisesIcon(QPainter& p, const QRectF& r);
void drawColoursIcon(QPainter& p, const QRectF& r);

} // namespace samplebook
