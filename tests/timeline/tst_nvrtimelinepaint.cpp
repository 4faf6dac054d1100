#include "timelinetest.h"
class T : public QObject { Q_OBJECT };
TIMELINE_TEST_MAIN(T)
#include "tst_nvrtimelinepaint.moc"
