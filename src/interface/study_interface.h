/*
 * The seam between a charting host and the Veskar study library.
 *
 * Everything that crosses it is plain C: standard-layout records, fixed-width
 * integers, doubles, NUL-terminated 8-bit texts and function pointers. No C++
 * standard-library type crosses, because the library and the host may come
 * from different compilers.
 *
 * Ownership rules, unless a member says otherwise:
 *  - A text handed from the study to the host is owned by the study and valid
 *    only for the duration of the host operation (or, for registration
 *    members, until the study function returns); the host copies it.
 *  - A text or array handed from the host to the study is owned by the host and
 *    valid until the study function (or drawing callback) returns; the study
 *    copies what it wants to keep.
 *  - Every operation is called on the host's thread, from inside the study
 *    function or the drawing callback of the same instance.
 *
 * Function members a host may leave NULL: getInput (every input then reads as
 * kind 0 with zero values), setInputInt ("Reset stored values" then stays on)
 * and dataFolderPath (the state folder is then relative to the working
 * folder). Every other function member must be set. The study calls every
 * function member through one door of its own (src/settings/host_door.h), the
 * one place that checks those a host may leave NULL. structSize and
 * interfaceVersion are informational: the host fills them with
 * sizeof(StudyInterface) and VESKAR_INTERFACE_VERSION as it was built, and the
 * study reads neither, so a host must be built against this header.
 */
#ifndef VESKAR_HOST_STUDY_INTERFACE_H_
#define VESKAR_HOST_STUDY_INTERFACE_H_

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The host interface version the library is built for; also stamped into every
 * drawing request. */
#define VESKAR_INTERFACE_VERSION 2969

/* Microseconds since 1899-12-30 00:00. */
typedef int64_t HostDateTime;

/* 0x00BBGGRR: red in the lowest byte. */
typedef uint32_t HostColour;

/* Input kind codes. */
enum {
    kInputKindFloat = 2,
    kInputKindYesNo = 5,
    kInputKindWholeNumber = 11,
    kInputKindColour = 14,
    kInputKindAlertSound = 15,
    kInputKindList = 22,
    kInputKindDouble = 23,
    kInputKindTimeZoneIndex = 24,
    kInputKindTimeWithZone = 25,
    kInputKindText = 26,
    kInputKindTextAlt1 = 27,
    kInputKindTextAlt2 = 28,
    kInputKindDateTimeWithZone = 32
};

typedef struct StudyInterface StudyInterface;

/* Definition of one input, handed to defineInput at registration. */
typedef struct InputDefinition {
    const char* label;     /* study-owned, copied by the host */
    int32_t kind;          /* one of the kind codes */
    int32_t intValue;      /* default: list index, yes/no, whole number, sound, time-zone index */
    uint32_t colourValue;  /* default of a colour input */
    double doubleValue;    /* default of a double input; time of day as a fraction of a day */
    float floatValue;      /* default of a float input */
    int32_t timeZone;      /* default time-zone index of a time-with-zone input */
    const char* textValue; /* default text; NULL for none; study-owned, copied */
    const char* listItems; /* ';'-separated items of a list input, else NULL; copied */
    int32_t hasLimits;     /* non-zero when the limits below apply */
    double minimum;        /* lower limit (float inputs: a float widened to double) */
    double maximum;        /* upper limit */
} InputDefinition;

/* Current value of one input, filled by getInput. */
typedef struct InputValue {
    int32_t kind;     /* kind code the input was defined with */
    int32_t intValue; /* list index, yes/no (1/0), whole number, sound, time-zone index */
    uint32_t colourValue;
    double doubleValue; /* double inputs; time of day as a fraction of a day */
    float floatValue;
    int32_t timeZone; /* time-zone field of time-with-zone inputs */
    const char* text; /* text inputs; NULL when the input holds no text at all;
                         host-owned, valid until the study function returns */
} InputValue;

/* Definition of one output, handed to defineOutput at registration. */
typedef struct OutputDefinition {
    const char* name; /* study-owned, copied */
    int32_t drawStyle;
    HostColour colour;
    int16_t lineWidth;
    int32_t setting; /* a further host output setting */
} OutputDefinition;

/* User style of one output, filled by getOutputStyle. */
typedef struct OutputStyle {
    HostColour colour;
    int16_t lineWidth;
} OutputStyle;

/* One trade account as the trading service reports it. */
typedef struct TradeAccountData {
    double cashBalance;
    double openProfitLoss;
    uint8_t isSimulated;
    const char* accountLabel; /* NULL when absent; host-owned, valid until the call returns */
} TradeAccountData;

/* The position of the chart's symbol. */
typedef struct ChartPosition {
    double quantity; /* signed: positive long, negative short, 0 flat */
    double openProfitLoss;
    double closedProfitLoss; /* cumulative closed-trade figure of the symbol */
    double dailyProfitLoss;
} ChartPosition;

/* A chart drawing. Start from veskarDefaultDrawingRequest(). */
typedef struct DrawingRequest {
    int32_t interfaceVersion;
    int32_t requestCode; /* 3: horizontal line */
    int32_t drawingType; /* 3: horizontal line */
    int32_t chartNumber;
    int32_t region;
    int32_t lineNumber; /* -1 for a new drawing; the host writes the number back */
    double price;
    HostColour colour;
    int16_t lineWidth;
    int16_t showPrice;   /* 16-bit flag */
    uint8_t extendRight; /* 8-bit flag */
    int32_t lineStyle;
    const char* label; /* study-owned, copied by the host */
} DrawingRequest;

/* A font for text output. Start from veskarDefaultFontDescription(). */
typedef struct FontDescription {
    const char* face; /* owned by whoever filled it; the host copies it */
    int32_t size;     /* points */
    int32_t weight;   /* 400 regular, 600 semi-bold */
    int32_t italic;
    int32_t underline;
} FontDescription;

typedef struct PenDescription {
    int32_t style;
    int32_t width;
    int32_t colourMode;
} PenDescription;

typedef struct FillDescription {
    int32_t style;
    HostColour colour;
    int64_t hatch;
} FillDescription;

typedef struct TextExtent {
    int32_t width;
    int32_t height;
} TextExtent;

/* Drawing callback; the host passes the instance's record as the third argument. */
typedef void (*DrawingCallback)(void* window, void* deviceContext, StudyInterface* study);

struct StudyInterface {
    uint32_t structSize;      /* sizeof(StudyInterface) as the host built it */
    int32_t interfaceVersion; /* the host's interface version */
    void* hostContext;        /* host-owned; opaque to the study */

    /* Call kind. */
    int32_t registrationRequested;
    int32_t lastCall;

    /* Registration values, written by the study in a registration call; the
     * texts point into study memory and stay valid until the study function
     * returns, and the host copies them. */
    const char* studyName;
    const char* studyDescription;
    int32_t graphRegion;
    int32_t autoLoop;
    int32_t freeDll;
    int32_t drawZeros;
    int32_t scaleMode;
    int32_t valueFormat;
    int16_t displayMode;

    /* Chart. barPrices: host-owned, barCount elements, valid during the call. */
    int32_t barCount;
    const double* barPrices;
    int32_t chartNumber;
    const char* chartTradeAccount; /* NULL when none; host-owned */
    int32_t chartTradingSimulated;
    double priceIncrement;
    double incrementValue;

    /* Time, in the host's own zone (UTC here). */
    HostDateTime currentDateTime;
    HostDateTime alternateDateTime;
    int32_t useAlternateDateTime;

    /* Painting. drawingCallback is written by the study on every normal call. */
    DrawingCallback drawingCallback;
    int32_t chartAreaLeft;
    int32_t chartAreaTop;
    int32_t chartAreaRight;
    int32_t chartAreaBottom;

    /* Inputs and outputs. */
    void (*defineInput)(StudyInterface*, int32_t index, const InputDefinition* definition);
    void (*defineOutput)(StudyInterface*, int32_t index, const OutputDefinition* definition);
    /* Fills *value; returns 0 for an unknown index (value then reads as kind 0). */
    int32_t (*getInput)(StudyInterface*, int32_t index, InputValue* value);
    void (*setInputInt)(StudyInterface*, int32_t index, int32_t value);
    void (*getOutputStyle)(StudyInterface*, int32_t index, OutputStyle* style);
    /* barCount doubles, host-owned, valid during the call; NULL for an unknown index. */
    double* (*outputValues)(StudyInterface*, int32_t index);

    /* Persistent values per instance; 0 / NULL until set. The references stay
     * valid until the instance is removed. The pointer's target is owned by the
     * study; the host never frees it. */
    int32_t* (*persistentInt)(StudyInterface*, int32_t key);
    void (*setPersistentInt)(StudyInterface*, int32_t key, int32_t value);
    void** (*persistentPointer)(StudyInterface*, int32_t key);
    void (*setPersistentPointer)(StudyInterface*, int32_t key, void* pointer);

    /* Messages; texts copied. */
    void (*addMessageLogLine)(StudyInterface*, const char* text, int32_t showLog);
    void (*raiseAlert)(StudyInterface*, int32_t soundNumber, const char* text, int32_t showLog);

    /* Account and position; non-zero when known. */
    int32_t (*getTradeAccountData)(StudyInterface*, TradeAccountData* record,
                                   const char* accountName);
    int32_t (*getChartPosition)(StudyInterface*, ChartPosition* record);

    /* Converts a date-time of the host's zone into the zone of a rule text. */
    void (*convertToTimeZone)(StudyInterface*, HostDateTime* result, HostDateTime dateTime,
                              const char* zoneRule);

    /* Chart drawings: positive on success, the line number written back. */
    int32_t (*addOrUpdateDrawing)(StudyInterface*, DrawingRequest* request);
    int32_t (*deleteDrawing)(StudyInterface*, int32_t chartNumber, int32_t reserved,
                             int32_t lineNumber);

    /* The host's data folder; host-owned, valid during the call; may be "" or NULL. */
    const char* (*dataFolderPath)(StudyInterface*);

    /* Drawing operations, valid inside the drawing callback. */
    void (*fillRectangle)(StudyInterface*, int32_t left, int32_t top, int32_t right, int32_t bottom,
                          HostColour colour);
    void (*selectPen)(StudyInterface*, const PenDescription* pen);
    void (*drawEllipse)(StudyInterface*, int32_t left, int32_t top, int32_t right, int32_t bottom,
                        const FillDescription* fill);
    void (*restorePenAndBrush)(StudyInterface*);
    void (*selectFont)(StudyInterface*, const FontDescription* font);
    void (*setTextColour)(StudyInterface*, HostColour colour);
    void (*setBackgroundMode)(StudyInterface*, int32_t mode);
    void (*setTextAlignment)(StudyInterface*, uint32_t flags);
    void (*drawTextAt)(StudyInterface*, const char* text, int32_t x, int32_t y);
    void (*measureTextExtent)(StudyInterface*, const char* text, const FontDescription* font,
                              TextExtent* size);
    void (*endPaintA)(StudyInterface*);
    void (*endPaintB)(StudyInterface*);
    void (*endPaintC)(StudyInterface*);
    void (*endPaintD)(StudyInterface*);
};

static inline DrawingRequest veskarDefaultDrawingRequest(void) {
    DrawingRequest r;
    r.interfaceVersion = 0;
    r.requestCode = 0;
    r.drawingType = 0;
    r.chartNumber = 0;
    r.region = 0;
    r.lineNumber = -1;
    r.price = 0.0;
    r.colour = 0;
    r.lineWidth = 1;
    r.showPrice = 0;
    r.extendRight = 0;
    r.lineStyle = 0;
    r.label = NULL;
    return r;
}

static inline FontDescription veskarDefaultFontDescription(void) {
    FontDescription f;
    f.face = "Arial";
    f.size = 10;
    f.weight = 400;
    f.italic = 0;
    f.underline = 0;
    return f;
}

/* Exports of a study library. */
typedef const char* (*StudyNameFunction)(void);
typedef int32_t (*StudyVersionFunction)(void);
typedef void (*StudyFunction)(StudyInterface*);

#ifdef __cplusplus
}
#endif

#endif /* VESKAR_HOST_STUDY_INTERFACE_H_ */
