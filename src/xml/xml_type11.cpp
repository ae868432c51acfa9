// Type-11 reader of the XML encoding: the forensic and investigatory voice record. The audio payload and
// the source identifier lie in "biom:SourceRepresentation", the description, processing, diary and segment
// groups in "biom:ForensicInvestigatoryVoiceDetail". The joined fields are written whether or not their
// elements exist; a part that is a list of same-named elements sits in its field like any other part.
#include "xml_blocks.h"

namespace corvane {

namespace {

#define SOURCE "biom:SourceRepresentation/"
#define VOICE "biom:ForensicInvestigatoryVoiceDetail/"
#define SETTING VOICE "biom:RecordingSettingDetail/"
#define RECORDER VOICE "biom:AudioSourceRecorder/"
#define ACQ VOICE "biom:SourceAcquisition/"
#define PMO VOICE "biom:PhysicalMediaObject/"
#define SQV VOICE "biom:VocalSegmentQualityValue/"
#define SCC VOICE "biom:SegmentSpeakerCharacteristicsInformation/"
#define SCH VOICE "biom:SegmentChannelInformation/"
#define VCS VOICE "biom:SegmentContentInformation/"
#define SEGMENTS "biom:SegmentIdentifierList/biom:SegmentIdentifier"

// A part that is a list: SEP and the joined texts of every same-named element (or "" when there is none).
#define LIST_PART(ROW, PATH) Row(ROW, {Part(PATH)}, XmlRowKind::ListLists)
// Further parts of a field that follows a list: SEP and each part's text, found or not.
#define MORE_PARTS(ROW, ...) Row(ROW, {__VA_ARGS__}, XmlRowKind::AppendMore)
#define P(PATH) Part(PATH, nullptr, "")

// Processing (21, 23, 25, 27): indicator, authority, comment.
#define PROCESSING_ROW(ROW, G, INDICATOR) \
  Row(ROW, {Part(VOICE G "/biom:" INDICATOR), Part(VOICE G "/biom:ProcessingAuthorityText"), Part(VOICE G "/biom:ProcessingCommentText")})
// Diary (22, 24): segment, every track, start, end, comment.
#define DIARY_ROWS(ROW, G)                                                                                   \
  Row(ROW, {Part(VOICE G "/biom:SegmentIdentifier")}), LIST_PART(ROW, VOICE G "/biom:TrackChannelList/biom:TrackID"), \
      MORE_PARTS(ROW, P(VOICE G "/biom:RelativeStartTime"), P(VOICE G "/biom:RelativeEndTime"), P(VOICE G "/biom:DiaryCommentText"))
// Content diary (26, 28): a diary, then tagged date, tag start and end (TAG: the path below each tag
// element), original date, segment start and end, time source, time comment.
#define CONTENT_DIARY_ROWS(ROW, G, TAG)                                                                                \
  DIARY_ROWS(ROW, G),                                                                                                  \
      MORE_PARTS(ROW, P(VOICE G "/biom:DiaryTaggedDate"), P(VOICE G "/biom:TagStartDateTime" TAG),                      \
                 P(VOICE G "/biom:TagEndDateTime" TAG), P(VOICE G "/biom:OriginalRecordingDate"),                       \
                 P(VOICE G "/biom:SegmentRecordingStartDateTime"), P(VOICE G "/biom:SegmentRecordingEndDateTime"),      \
                 P(VOICE G "/biom:TimeSourceDescriptionText"), P(VOICE G "/biom:TimeCommentText"))

constexpr XmlGroup kSegmentLocationGroup = Group({
    Part(SEGMENTS),
    Part("biom:CellPhoneTowerCodeText"),
    Part("biom:LocationTwoDimensionalGeographicCoordinate/nc:GeographicCoordinateLatitude/nc:LatitudeDegreeValue"),
    Part("biom:LocationTwoDimensionalGeographicCoordinate/nc:GeographicCoordinateLatitude/nc:LatitudeMinuteValue"),
    Part("biom:LocationTwoDimensionalGeographicCoordinate/nc:GeographicCoordinateLatitude/nc:LatitudeSecondValue"),
    Part("biom:LocationTwoDimensionalGeographicCoordinate/nc:GeographicCoordinateLongitude/nc:LongitudeDegreeValue"),
    Part("biom:LocationTwoDimensionalGeographicCoordinate/nc:GeographicCoordinateLongitude/nc:LongitudeMinuteValue"),
    Part("biom:LocationTwoDimensionalGeographicCoordinate/nc:GeographicCoordinateLongitude/nc:LongitudeSecondValue"),
    Part("nc:LocationGeographicElevation/nc:MeasurePointValue"),
    // The datum's name wins over its code here.
    Part("biom:LocationTwoDimensionalGeographicCoordinate/biom:GeodeticDatumCoordinateSystemName|"
         "biom:GeodeticDatumCoordinateSystemCode"),
    Part("nc:LocationUTMCoordinate/nc:UTMGridZoneID"),
    Part("nc:LocationUTMCoordinate/nc:UTMEastingValue"),
    Part("nc:LocationUTMCoordinate/nc:UTMNorthingValue"),
    Part("nc:LocationDescriptionText"),
    Part("biom:LocationAlternateGeographicSystemValue/biom:GeographicLocationSystemName"),
    Part("biom:LocationAlternateGeographicSystemValue/biom:GeographicLocationText"),
});

constexpr XmlGroup kCodecGroup = Group({
    Part("biom:CodecCategoryCode"),
    Part("biom:SamplingRate"),
    Part("biom:RecordingBitDepthValue"),
    Part("biom:RecordingEndianCode"),
    Part("biom:NumericFormatText"),
    Part("biom:RecordingChannelsQuantity"),
    Part("biom:CodecExternalReferenceCodeText"),
    Part("biom:CodecCommentText"),
});

constexpr XmlRow kType11Rows[] = {
    CORVANE_HEADER_ROWS,
    // The descriptor in the voice detail wins over the one beside the payload.
    SingleRow(3, {Part(VOICE "biom:AudioObjectDescriptorCode"), Part(SOURCE "biom:AudioObjectDescriptorCode")}),
    SingleRow(4, {Part(VOICE "biom:CaptureOrganization/nc:OrganizationIdentification/nc:IdentificationID")}),
    SingleRow(993, {Part(VOICE "biom:CaptureOrganization/nc:OrganizationName")}),
    SingleRow(9, {Part(VOICE "biom:RecordCreationDate")}),
    SingleRow(10, {Part(VOICE "biom:CaptureDate")}),
    // Segment collisions: written only when the list holds an identifier.
    ListRow(34, {Part(VOICE "biom:VocalCollisionIdentifierList/biom:SegmentIdentifier")}),
    SingleRow(51, {Part(VOICE "biom:AudioCommentText")}),
    // The joined fields. The source country is the last of its six forms present.
    Row(5, {Part(SETTING "biom:RecordingSourceCategoryCode"), Part(SETTING "biom:SourceOrganizationName"),
            Part(SETTING "nc:OrganizationPrimaryContactInformation/nc:ContactInformationDescriptionText"),
            Part(SETTING "biom:RecordingSourceCountryGENCNumericCode|biom:RecordingSourceCountryGENCAlpha3Code|"
                         "biom:RecordingSourceCountryGENCAlpha2Code|biom:RecordingSourceCountryISO3166NumericCode|"
                         "biom:RecordingSourceCountryISO3166Alpha3Code|biom:RecordingSourceCountryISO3166Alpha2Code")}),
    Row(6, {Part(VOICE "biom:RecordingContentDescriptor/biom:RecordingAssignedVoiceCategoryCode"),
            Part(VOICE "biom:RecordingContentDescriptor/biom:SpeakerPluralityCode"),
            Part(VOICE "biom:RecordingContentDescriptor/biom:RecordingContentComment")}),
    Row(7, {Part(RECORDER "biom:CaptureDeviceDescriptionText"), Part(RECORDER "biom:CaptureDeviceMakeText"),
            Part(RECORDER "biom:CaptureDeviceModelText"), Part(RECORDER "biom:CaptureDeviceSerialNumberText")}),
    Row(8, {Part(ACQ "biom:AcquisitionSourceCode"), Part(ACQ "biom:AcquisitionDigitalConversionDescriptionText"),
            Part(ACQ "biom:AcquisitionRadioTransmissionFormatDescriptionText"), Part(ACQ "biom:AcquisitionSpecialCharacteristicsText")}),
    Row(11, {Part(VOICE "biom:RecordingDuration/biom:RecordingDurationTime"),
             Part(VOICE "biom:RecordingDuration/biom:RecordingCompressedBytesQuantity"),
             Part(VOICE "biom:RecordingDuration/biom:RecordingSampleQuantity")}),
    Row(12, {Part(PMO "biom:MediaCategoryText"), Part(PMO "biom:RecordingSpeedRate"), Part(PMO "biom:RecordingSpeedUnitText"),
             Part(PMO "biom:AudioEqualizationText"), Part(PMO "biom:AudioTrackQuantity")}),
    LIST_PART(12, PMO "biom:SpeakerTrackList/biom:TrackID"),
    MORE_PARTS(12, P(PMO "biom:MediaCommentText")),
    Row(13, {Part(VOICE "biom:DigitalMediaContainer/biom:DigitalMediaContainerFormatCode"),
             Part(VOICE "biom:DigitalMediaContainer/biom:DigitalMediaContainerExternalReferenceCodeText"),
             Part(VOICE "biom:DigitalMediaContainer/biom:AudioCommentText")}),
    Row(14, {GroupPart(VOICE "biom:CodecDetails", kCodecGroup)}),
    PROCESSING_ROW(21, "biom:RedactionInformation", "ProcessingIndicatorCode"),
    DIARY_ROWS(22, "biom:RedactionDiaryInformation"),
    PROCESSING_ROW(23, "biom:DiscontinuityInformation", "ProcessingIndicatorCode"),
    DIARY_ROWS(24, "biom:DiscontinuityDiaryInformation"),
    PROCESSING_ROW(25, "biom:VocalContentInformation", "DiarizationIndicatorCode"),
    CONTENT_DIARY_ROWS(26, "biom:VocalContentDiaryInformation", "/nc:DateTime"),
    PROCESSING_ROW(27, "biom:OtherContentInformation", "DiarizationIndicatorCode"),
    // Here the tag times are the tag elements' whole text.
    CONTENT_DIARY_ROWS(28, "biom:OtherContentDiaryInformation", ""),
    // Segment location: the first segment identifier only.
    Row(32, {GroupPart(VOICE "biom:SegmentGeographicalLocation", kSegmentLocationGroup)}),
    // Segment groups: every segment identifier of the list, then the group's parts.
    ListRow(33, {Part(SQV SEGMENTS)}),
    MORE_PARTS(33, P(SQV "biom:QualityValue"), P(SQV "biom:QualityAlgorithmVendorIdentification/nc:IdentificationID"),
               P(SQV "biom:QualityAlgorithmProductIdentification/nc:IdentificationID"), P(SQV "biom:VocalSegmentQualityCommentText")),
    ListRow(35, {Part(VOICE "biom:SegmentProcessingPriorityInformation/" SEGMENTS)}),
    MORE_PARTS(35, P(VOICE "biom:SegmentProcessingPriorityInformation/biom:ProcessingPriorityValue")),
    ListRow(36, {Part(VCS SEGMENTS)}),
    MORE_PARTS(36, P(VCS "biom:SegmentTranscriptText"), P(VCS "biom:SegmentTranscriptLanguageCode"),
               P(VCS "biom:SegmentPhoneticTranscriptText"), P(VCS "biom:PhoneticTranscriptConvention"),
               P(VCS "biom:SegmentTranslationText"), P(VCS "biom:SegmentTranslationLanguageCode"),
               P(VCS "biom:SegmentContentCommentText"), P(VCS "biom:TranscriptAuthorityCommentText")),
    // Speakers: segments, speakers, and each Type-2 reference's first identifier (one without adds nothing
    // but its place).
    ListRow(37, {Part(SCC SEGMENTS)}),
    LIST_PART(37, SCC "biom:SpeakerList/biom:SpeakerIdentifier"),
    Row(37, {Part(SCC "biom:Type2CrossReferenceIdentificationList/biom:Type2CrossReferenceIdentification"), Part("nc:IdentificationID")},
        XmlRowKind::ListLists),
    MORE_PARTS(37, P(SCC "biom:ImpairmentValue"), P(SCC "biom:DominantSpokenLanguageCode"), P(SCC "biom:LanguageProficiencyValue"),
               P(SCC "biom:SpeechStyleCode"), P(SCC "biom:IntelligibilityValue"), P(SCC "biom:FamiliarityValue"),
               P(SCC "biom:HealthCommentText"), P(SCC "biom:EmotionalStateCode")),
    MORE_PARTS(37, P(SCC "biom:VocalEffortValue"), P(SCC "biom:VocalStyleCode"), P(SCC "biom:RecordingAwarenessCode"),
               P(SCC "biom:ScriptText"), P(SCC "biom:SpeechCharacteristicsCommentText")),
    ListRow(38, {Part(SCH SEGMENTS)}),
    MORE_PARTS(38, P(SCH "biom:AudioCaptureDeviceCode"), P(SCH "biom:TransducerPrincipleCode"),
               P(SCH "biom:AudioCaptureEnvironmentText"), P(SCH "biom:TransducerDistanceValue"),
               P(SCH "biom:AcquisitionSourceCode"), P(SCH "biom:TransductionAlterationDescriptionText"),
               P(SCH "biom:ChannelCommentText")),
    UserDefinedRow(100),
    CORVANE_ANN_ROW,
    CORVANE_EFR_ROW,
    CORVANE_ASC_ROW,
    SingleRow(996, {Part("biom:DigitalAudioRecordHashValue")}),
    Row(997, {Part(SOURCE "biom:SourceIdentification/nc:IdentificationID")}),
};

#undef SOURCE
#undef VOICE
#undef SETTING
#undef RECORDER
#undef ACQ
#undef PMO
#undef SQV
#undef SCC
#undef SCH
#undef VCS
#undef SEGMENTS
#undef LIST_PART
#undef MORE_PARTS
#undef P
#undef PROCESSING_ROW
#undef DIARY_ROWS
#undef CONTENT_DIARY_ROWS

}  // namespace

const XmlRecordReader kXmlType11Reader{11, kType11Rows, "biom:SourceRepresentation/nc:BinaryBase64Object", true};

}  // namespace corvane
