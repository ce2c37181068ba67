<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>lab::AtlasThumbnail</name>
    <message>
        <source>Rule %1</source>
        <translation>Правило %1</translation>
    </message>
</context>
<context>
    <name>lab::AtlasView</name>
    <message>
        <source>Atlas across</source>
        <translation>Атлас: по горизонтали</translation>
    </message>
    <message>
        <source>The parameter that changes from one column to the next</source>
        <translation>Параметр, который меняется от столбца к столбцу</translation>
    </message>
    <message>
        <source>Atlas down</source>
        <translation>Атлас: по вертикали</translation>
    </message>
    <message>
        <source>The parameter that changes from one row to the next</source>
        <translation>Параметр, который меняется от строки к строке</translation>
    </message>
    <message>
        <source>Atlas status</source>
        <translation>Строка состояния атласа</translation>
    </message>
    <message>
        <source>Atlas thumbnails</source>
        <translation>Миниатюры атласа</translation>
    </message>
    <message>
        <source>&amp;Across:</source>
        <translation>По &amp;горизонтали:</translation>
    </message>
    <message>
        <source>&amp;Down:</source>
        <translation>По &amp;вертикали:</translation>
    </message>
    <message>
        <source>Threshold</source>
        <translation>Порог</translation>
    </message>
    <message>
        <source>Range</source>
        <translation>Радиус</translation>
    </message>
    <message>
        <source>States</source>
        <translation>Состояния</translation>
    </message>
    <message>
        <source>Neighbourhood</source>
        <translation>Окрестность</translation>
    </message>
    <message>
        <source>Seed %1</source>
        <translation>Зерно %1</translation>
    </message>
    <message>
        <source>fixed</source>
        <translation>застыло</translation>
    </message>
    <message>
        <source>%1%</source>
        <translation>%1%</translation>
    </message>
    <message>
        <source>Fixed: the last generation changed no cell</source>
        <translation>Застыло: последнее поколение не изменило ни одной клетки</translation>
    </message>
    <message>
        <source>Changing: the last generation changed %1 of the cells</source>
        <translation>Меняется: в последнем поколении изменилось %1 клеток</translation>
    </message>
    <message>
        <source>Generation %1, seed %2</source>
        <translation>Поколение %1, зерно %2</translation>
    </message>
</context>
<context>
    <name>lab::CensusPlot</name>
    <message>
        <source>Census plot</source>
        <translation>График численности</translation>
    </message>
    <message>
        <source>Each state&apos;s share of the cells, and dashed in black the cells changed by each generation, each on its own scale</source>
        <translation>Доля каждого состояния среди клеток, а чёрным пунктиром — доля клеток, изменённых каждым поколением; у каждой кривой своя шкала</translation>
    </message>
</context>
<context>
    <name>lab::GridView</name>
    <message>
        <source>Grid</source>
        <translation>Сетка</translation>
    </message>
</context>
<context>
    <name>lab::LabModel</name>
    <message>
        <source>Edit</source>
        <translation>правку</translation>
    </message>
    <message>
        <source>Generations</source>
        <translation>поколения</translation>
    </message>
    <message>
        <source>Rule</source>
        <translation>смену правила</translation>
    </message>
    <message>
        <source>New Grid</source>
        <translation>новую сетку</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>открытие файла</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>очистку</translation>
    </message>
</context>
<context>
    <name>lab::LabWindow</name>
    <message>
        <source>Zorvella Lab</source>
        <translation>Zorvella Lab</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Файл</translation>
    </message>
    <message>
        <source>&amp;Open...</source>
        <translation>&amp;Открыть...</translation>
    </message>
    <message>
        <source>Open &amp;Recent</source>
        <translation>&amp;Недавние файлы</translation>
    </message>
    <message>
        <source>&amp;Save PNG...</source>
        <translation>&amp;Сохранить PNG...</translation>
    </message>
    <message>
        <source>Save R&amp;LE...</source>
        <translation>Со&amp;хранить RLE...</translation>
    </message>
    <message>
        <source>Ctrl+Shift+S</source>
        <translation>Ctrl+Shift+S</translation>
    </message>
    <message>
        <source>Save Census &amp;CSV...</source>
        <translation>Сохранить &amp;численность в CSV...</translation>
    </message>
    <message>
        <source>&amp;Export GIF...</source>
        <translation>&amp;Экспорт GIF...</translation>
    </message>
    <message>
        <source>Ctrl+E</source>
        <translation>Ctrl+E</translation>
    </message>
    <message>
        <source>&amp;Copy as Command Line</source>
        <translation>&amp;Копировать как командную строку</translation>
    </message>
    <message>
        <source>Ctrl+Shift+C</source>
        <translation>Ctrl+Shift+C</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>В&amp;ыход</translation>
    </message>
    <message>
        <source>Ctrl+Q</source>
        <translation>Ctrl+Q</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Правка</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation>&amp;Отменить</translation>
    </message>
    <message>
        <source>Ctrl+Z</source>
        <translation>Ctrl+Z</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>&amp;Повторить</translation>
    </message>
    <message>
        <source>Ctrl+Shift+Z</source>
        <translation>Ctrl+Shift+Z</translation>
    </message>
    <message>
        <source>&amp;Draw</source>
        <translation>&amp;Рисовать</translation>
    </message>
    <message>
        <source>&amp;Pick State</source>
        <translation>Взять &amp;состояние</translation>
    </message>
    <message>
        <source>&amp;Fill Rectangle</source>
        <translation>&amp;Залить прямоугольник</translation>
    </message>
    <message>
        <source>Pa&amp;n</source>
        <translation>С&amp;двиг вида</translation>
    </message>
    <message>
        <source>Run</source>
        <translation>Запуск</translation>
    </message>
    <message>
        <source>&amp;Clear Grid</source>
        <translation>Очистить се&amp;тку</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Вид</translation>
    </message>
    <message>
        <source>&amp;Fit to Window</source>
        <translation>&amp;Вписать в окно</translation>
    </message>
    <message>
        <source>F</source>
        <translation>F</translation>
    </message>
    <message>
        <source>&amp;One Cell a Pixel</source>
        <translation>&amp;Одна клетка на пиксель</translation>
    </message>
    <message>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <source>Cell &amp;Grid Lines</source>
        <translation>&amp;Линии сетки</translation>
    </message>
    <message>
        <source>G</source>
        <translation>G</translation>
    </message>
    <message numerus="yes">
        <source>Lines between the cells, from %n pixels a cell</source>
        <translation>
            <numerusform>Линии между клетками, от %n пикселя на клетку</numerusform>
            <numerusform>Линии между клетками, от %n пикселей на клетку</numerusform>
            <numerusform>Линии между клетками, от %n пикселей на клетку</numerusform>
        </translation>
    </message>
    <message>
        <source>&amp;Run</source>
        <comment>menu</comment>
        <translation>&amp;Моделирование</translation>
    </message>
    <message>
        <source>&amp;Run</source>
        <translation>&amp;Пуск</translation>
    </message>
    <message>
        <source>&amp;Step</source>
        <translation>&amp;Шаг</translation>
    </message>
    <message>
        <source>&amp;New Random Grid</source>
        <translation>&amp;Новая случайная сетка</translation>
    </message>
    <message>
        <source>Ctrl+N</source>
        <translation>Ctrl+N</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Справка</translation>
    </message>
    <message>
        <source>&amp;About Zorvella Lab</source>
        <translation>&amp;О программе Zorvella Lab</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Скорость</translation>
    </message>
    <message>
        <source>From one generation a second to as fast as it goes</source>
        <translation>От одного поколения в секунду до предельной скорости</translation>
    </message>
    <message>
        <source> Speed </source>
        <translation> Скорость </translation>
    </message>
    <message>
        <source>Rule</source>
        <translation>Правило</translation>
    </message>
    <message>
        <source>Grid</source>
        <translation>Сетка</translation>
    </message>
    <message>
        <source>Grid width</source>
        <translation>Ширина сетки</translation>
    </message>
    <message>
        <source>Grid height</source>
        <translation>Высота сетки</translation>
    </message>
    <message>
        <source>Seed</source>
        <translation>Зерно</translation>
    </message>
    <message>
        <source>The random states are drawn from this seed, the same as zorvella-render --seed</source>
        <translation>Случайные состояния выбираются по этому зерну, так же как в zorvella-render --seed</translation>
    </message>
    <message>
        <source>Seed message</source>
        <translation>Сообщение о зерне</translation>
    </message>
    <message>
        <source>Ne&amp;w Seed</source>
        <translation>&amp;Другое зерно</translation>
    </message>
    <message>
        <source>New seed</source>
        <translation>Новое зерно</translation>
    </message>
    <message>
        <source>New &amp;Random Grid</source>
        <translation>Новая сл&amp;учайная сетка</translation>
    </message>
    <message>
        <source>New random grid</source>
        <translation>Новая случайная сетка</translation>
    </message>
    <message>
        <source>C&amp;lear</source>
        <translation>Оч&amp;истить</translation>
    </message>
    <message>
        <source>Clear grid</source>
        <translation>Очистить сетку</translation>
    </message>
    <message>
        <source>Si&amp;ze:</source>
        <translation>Ра&amp;змер:</translation>
    </message>
    <message>
        <source>S&amp;eed:</source>
        <translation>З&amp;ерно:</translation>
    </message>
    <message>
        <source>Palette</source>
        <translation>Палитра</translation>
    </message>
    <message>
        <source>Drawing state</source>
        <translation>Состояние для рисования</translation>
    </message>
    <message>
        <source>The state the Draw and Fill tools paint with</source>
        <translation>Состояние, которым рисуют инструменты «Рисовать» и «Залить прямоугольник»</translation>
    </message>
    <message>
        <source>Census</source>
        <translation>Численность состояний</translation>
    </message>
    <message>
        <source>Generation</source>
        <translation>Поколение</translation>
    </message>
    <message>
        <source>Generations a second</source>
        <translation>Поколений в секунду</translation>
    </message>
    <message>
        <source>Frames a second</source>
        <translation>Кадров в секунду</translation>
    </message>
    <message numerus="yes">
        <source>%n generations/s</source>
        <translation>
            <numerusform>%n поколение/с</numerusform>
            <numerusform>%n поколения/с</numerusform>
            <numerusform>%n поколений/с</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n frames/s</source>
        <translation>
            <numerusform>%n кадр/с</numerusform>
            <numerusform>%n кадра/с</numerusform>
            <numerusform>%n кадров/с</numerusform>
        </translation>
    </message>
    <message>
        <source>The rule was not changed: %1</source>
        <translation>Правило не изменено: %1</translation>
    </message>
    <message>
        <source>State %1</source>
        <translation>Состояние %1</translation>
    </message>
    <message>
        <source>Generation %1</source>
        <translation>Поколение %1</translation>
    </message>
    <message>
        <source>&amp;Undo %1</source>
        <translation>&amp;Отменить %1</translation>
    </message>
    <message>
        <source>&amp;Redo %1</source>
        <translation>&amp;Повторить %1</translation>
    </message>
    <message>
        <source>The cells were not changed: %1</source>
        <translation>Клетки не изменены: %1</translation>
    </message>
    <message>
        <source>Drawing in state %1</source>
        <translation>Рисование состоянием %1</translation>
    </message>
    <message>
        <source>No new grid was made: %1</source>
        <translation>Новая сетка не создана: %1</translation>
    </message>
    <message>
        <source>&amp;Pause</source>
        <translation>&amp;Пауза</translation>
    </message>
    <message>
        <source>The run stopped: %1</source>
        <translation>Моделирование остановлено: %1</translation>
    </message>
    <message>
        <source>Cannot open the file: %1</source>
        <translation>Не удалось открыть файл: %1</translation>
    </message>
    <message>
        <source>Opened %1</source>
        <translation>Открыт файл %1</translation>
    </message>
    <message>
        <source>Cannot save the file: %1</source>
        <translation>Не удалось сохранить файл: %1</translation>
    </message>
    <message>
        <source>Saved %1</source>
        <translation>Сохранён файл %1</translation>
    </message>
    <message>
        <source>No command line repeats this run: %1.</source>
        <translation>Этот прогон не повторить командной строкой: %1.</translation>
    </message>
    <message>
        <source>Copied: %1</source>
        <translation>Скопировано: %1</translation>
    </message>
    <message>
        <source>Save Census CSV</source>
        <translation>Сохранить численность в CSV</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>Файлы CSV (*.csv)</translation>
    </message>
    <message>
        <source>An export is already running.</source>
        <translation>Экспорт уже идёт.</translation>
    </message>
    <message numerus="yes">
        <source>Exporting %n generations to %1</source>
        <translation>
            <numerusform>Экспорт %n поколения в %1</numerusform>
            <numerusform>Экспорт %n поколений в %1</numerusform>
            <numerusform>Экспорт %n поколений в %1</numerusform>
        </translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Exported %1</source>
        <translation>Экспортирован файл %1</translation>
    </message>
    <message>
        <source>Export cancelled; nothing was written</source>
        <translation>Экспорт отменён; ничего не записано</translation>
    </message>
    <message>
        <source>Export GIF</source>
        <translation>Экспорт GIF</translation>
    </message>
    <message>
        <source>Generations to export after this one:</source>
        <translation>Сколько поколений экспортировать после текущего:</translation>
    </message>
    <message>
        <source>GIF animations (*.gif)</source>
        <translation>Анимации GIF (*.gif)</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Открыть</translation>
    </message>
    <message>
        <source>Pictures and patterns (*.png *.rle);;All files (*)</source>
        <translation>Рисунки и шаблоны (*.png *.rle);;Все файлы (*)</translation>
    </message>
    <message>
        <source>Save PNG</source>
        <translation>Сохранить PNG</translation>
    </message>
    <message>
        <source>PNG pictures (*.png)</source>
        <translation>Рисунки PNG (*.png)</translation>
    </message>
    <message>
        <source>Save RLE</source>
        <translation>Сохранить RLE</translation>
    </message>
    <message>
        <source>RLE patterns (*.rle)</source>
        <translation>Шаблоны RLE (*.rle)</translation>
    </message>
    <message>
        <source>About Zorvella Lab</source>
        <translation>О программе Zorvella Lab</translation>
    </message>
    <message>
        <source>&lt;p&gt;&lt;b&gt;Zorvella Lab %1&lt;/b&gt;&lt;/p&gt;&lt;p&gt;The whole family of cyclic cellular automata, live: watch, touch and record.&lt;/p&gt;&lt;p&gt;Licensed under the MIT licence.&lt;/p&gt;</source>
        <translation>&lt;p&gt;&lt;b&gt;Zorvella Lab %1&lt;/b&gt;&lt;/p&gt;&lt;p&gt;Всё семейство циклических клеточных автоматов вживую: наблюдайте, вмешивайтесь, записывайте.&lt;/p&gt;&lt;p&gt;Распространяется по лицензии MIT.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Not a seed: %1</source>
        <translation>Неверное зерно: %1</translation>
    </message>
    <message>
        <source>Export &amp;Frames...</source>
        <translation>Экспорт ка&amp;дров...</translation>
    </message>
    <message>
        <source>Ctrl+Shift+E</source>
        <translation>Ctrl+Shift+E</translation>
    </message>
    <message>
        <source>Atlas</source>
        <translation>Атлас</translation>
    </message>
    <message>
        <source>Ctrl+Shift+A</source>
        <translation>Ctrl+Shift+A</translation>
    </message>
    <message>
        <source>Export Frames</source>
        <translation>Экспорт кадров</translation>
    </message>
    <message>
        <source>Cannot export: %1</source>
        <translation>Не удалось экспортировать: %1</translation>
    </message>
    <message>
        <source>Undo</source>
        <comment>tool bar</comment>
        <translation>Отменить</translation>
    </message>
    <message>
        <source>Redo</source>
        <comment>tool bar</comment>
        <translation>Повторить</translation>
    </message>
    <message>
        <source>Draw</source>
        <comment>tool bar</comment>
        <translation>Рисовать</translation>
    </message>
    <message>
        <source>Pick</source>
        <comment>tool bar</comment>
        <translation>Пипетка</translation>
    </message>
    <message>
        <source>Fill</source>
        <comment>tool bar</comment>
        <translation>Заливка</translation>
    </message>
    <message>
        <source>Pan</source>
        <comment>tool bar</comment>
        <translation>Сдвиг</translation>
    </message>
    <message>
        <source>Fit</source>
        <comment>tool bar</comment>
        <translation>Вписать</translation>
    </message>
    <message>
        <source>Fit to Window</source>
        <translation>Вписать в окно</translation>
    </message>
    <message>
        <source>1:1</source>
        <comment>tool bar</comment>
        <translation>1:1</translation>
    </message>
    <message>
        <source>One Cell a Pixel</source>
        <translation>Одна клетка на пиксель</translation>
    </message>
</context>
<context>
    <name>lab::RuleDescriptions</name>
    <message>
        <source>Three states on the eight nearest cells: small spirals that soon fill the torus.</source>
        <translation>Три состояния на восьми ближайших клетках: маленькие спирали, которые вскоре заполняют тор.</translation>
    </message>
    <message>
        <source>Two states: blobs with ragged edges that grow, merge and split.</source>
        <translation>Два состояния: пятна с рваными краями, которые растут, сливаются и делятся.</translation>
    </message>
    <message>
        <source>Two states in a wide diamond: large domains with slowly moving borders.</source>
        <translation>Два состояния в широком ромбе: большие области с медленно движущимися границами.</translation>
    </message>
    <message>
        <source>Two states in a small diamond: a finer mesh of competing domains.</source>
        <translation>Два состояния в малом ромбе: более мелкая сеть соперничающих областей.</translation>
    </message>
    <message>
        <source>Six states: restless bubbling that never settles into spirals.</source>
        <translation>Шесть состояний: беспокойное бурление, которое так и не складывается в спирали.</translation>
    </message>
    <message>
        <source>Three states: sparse seeds that grow and take over the noise.</source>
        <translation>Три состояния: редкие зародыши растут и вытесняют шум.</translation>
    </message>
    <message>
        <source>The classic cyclic automaton: 14 states, the four nearest cells, spiral waves from noise.</source>
        <translation>Классический циклический автомат: 14 состояний, четыре ближайшие клетки, спиральные волны из шума.</translation>
    </message>
    <message>
        <source>Three states in a diamond: squares and staircases that drift across the grid.</source>
        <translation>Три состояния в ромбе: квадраты и лесенки, дрейфующие по сетке.</translation>
    </message>
    <message>
        <source>Eight states in a 7 x 7 square: large, regular spirals after a turbulent start.</source>
        <translation>Восемь состояний в квадрате 7 x 7: большие правильные спирали после бурного начала.</translation>
    </message>
    <message>
        <source>Fifteen states on the four nearest cells: spirals with diamond-shaped arms.</source>
        <translation>Пятнадцать состояний на четырёх ближайших клетках: спирали с ромбовидными рукавами.</translation>
    </message>
    <message>
        <source>Four states: spirals that break up and leave frozen debris behind.</source>
        <translation>Четыре состояния: спирали распадаются и оставляют за собой застывшие обломки.</translation>
    </message>
    <message>
        <source>Seven states in a wide diamond: fine, fuzzy waves.</source>
        <translation>Семь состояний в широком ромбе: мелкие размытые волны.</translation>
    </message>
    <message>
        <source>Three states in a 7 x 7 square: slow, rounded blobs flowing into each other.</source>
        <translation>Три состояния в квадрате 7 x 7: медленные округлые пятна, перетекающие друг в друга.</translation>
    </message>
    <message>
        <source>Three states in a 5 x 5 square: smaller, faster blobs.</source>
        <translation>Три состояния в квадрате 5 x 5: пятна поменьше и побыстрее.</translation>
    </message>
    <message>
        <source>Five states in a diamond: territories like a political map, with moving fronts.</source>
        <translation>Пять состояний в ромбе: территории, как на политической карте, с движущимися фронтами.</translation>
    </message>
    <message>
        <source>Four states on the eight nearest cells: tight, clean spirals.</source>
        <translation>Четыре состояния на восьми ближайших клетках: тугие чистые спирали.</translation>
    </message>
    <message>
        <source>Five states in a wide diamond: parallel stripes that sweep across.</source>
        <translation>Пять состояний в широком ромбе: параллельные полосы, бегущие по сетке.</translation>
    </message>
    <message>
        <source>Eight states in a 5 x 5 square: turbulence that gives way to spirals.</source>
        <translation>Восемь состояний в квадрате 5 x 5: турбулентность, которая уступает место спиралям.</translation>
    </message>
</context>
<context>
    <name>lab::RulePanel</name>
    <message>
        <source>(custom)</source>
        <translation>(своё)</translation>
    </message>
    <message>
        <source>Named rule</source>
        <translation>Известное правило</translation>
    </message>
    <message>
        <source>Rule description</source>
        <translation>Описание правила</translation>
    </message>
    <message>
        <source>Range</source>
        <translation>Радиус</translation>
    </message>
    <message>
        <source>Threshold</source>
        <translation>Порог</translation>
    </message>
    <message>
        <source>States</source>
        <translation>Состояния</translation>
    </message>
    <message>
        <source>Moore (square)</source>
        <translation>Мура (квадрат)</translation>
    </message>
    <message>
        <source>von Neumann (diamond)</source>
        <translation>фон Неймана (ромб)</translation>
    </message>
    <message>
        <source>Neighbourhood</source>
        <translation>Окрестность</translation>
    </message>
    <message>
        <source>at least the threshold</source>
        <translation>не меньше порога</translation>
    </message>
    <message>
        <source>exactly the threshold</source>
        <translation>ровно порог</translation>
    </message>
    <message>
        <source>Counting</source>
        <translation>Подсчёт</translation>
    </message>
    <message>
        <source>Rule as text</source>
        <translation>Правило в виде текста</translation>
    </message>
    <message>
        <source>Rule text message</source>
        <translation>Сообщение о тексте правила</translation>
    </message>
    <message>
        <source>&amp;Named:</source>
        <translation>&amp;Название:</translation>
    </message>
    <message>
        <source>&amp;Range:</source>
        <translation>&amp;Радиус:</translation>
    </message>
    <message>
        <source>&amp;Threshold:</source>
        <translation>Поро&amp;г:</translation>
    </message>
    <message>
        <source>&amp;States:</source>
        <translation>Состо&amp;яния:</translation>
    </message>
    <message>
        <source>N&amp;eighbourhood:</source>
        <translation>&amp;Окрестность:</translation>
    </message>
    <message>
        <source>&amp;Counting:</source>
        <translation>Подс&amp;чёт:</translation>
    </message>
    <message>
        <source>Rule te&amp;xt:</source>
        <translation>&amp;Текст правила:</translation>
    </message>
    <message>
        <source>Not a rule: %1</source>
        <translation>Неверное правило: %1</translation>
    </message>
    <message>
        <source>Cyclic</source>
        <translation>Циклическая</translation>
    </message>
    <message>
        <source>Greenberg-Hastings</source>
        <translation>Гринберга — Хастингса</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>Модель</translation>
    </message>
    <message>
        <source>A cell advances when enough neighbours hold its successor state</source>
        <translation>Клетка переходит в следующее состояние, когда достаточно соседей уже в нём</translation>
    </message>
    <message>
        <source>A cell at rest (state 0) advances when enough neighbours hold state 1; every other state advances each generation</source>
        <translation>Клетка в покое (состояние 0) возбуждается, когда достаточно соседей в состоянии 1; любое другое состояние сменяется следующим каждое поколение</translation>
    </message>
    <message>
        <source>R/T/C/NM or R/T/C/NN, optionally /exact and /gh (Greenberg-Hastings), or a rule&apos;s name; Enter applies it</source>
        <translation>R/T/C/NM или R/T/C/NN, можно с /exact и /gh (модель Гринберга — Хастингса), или название правила; Enter применяет его</translation>
    </message>
    <message>
        <source>&amp;Model:</source>
        <translation>&amp;Модель:</translation>
    </message>
</context>
</TS>
